#include "database/Conexao.h"

#include "settings/DatabaseLocation.h"
#include "settings/Settings.h"

#include <thread>

std::unique_ptr<TDatabase> BancoGadgets;
std::unique_ptr<TTransaction> TransacGadgets;

std::chrono::milliseconds ConnectRetryPause{500};
int ConnectMaxAttempts = 20;
std::chrono::milliseconds DetachTimeout{3000};

std::optional<QString> ConectaBancoDados(Settings& values, bool IniciandoPC) {
    // Objects left by a test that ended early are released here.
    BancoGadgets = std::make_unique<TDatabase>();
    TransacGadgets = std::make_unique<TTransaction>();
    CarregaConfig(values);
    if (values.CaminhoBanco.isEmpty() || values.Usuario.isEmpty() || values.Senha.isEmpty())
        return std::nullopt;
    const QString databaseName =
        DatabaseNameFor(values.LocRem, values.Protocolo, values.Servidor, values.CaminhoBanco);
    std::optional<QString> failure;
    for (int attempt = 1; !BancoGadgets->Connected() && attempt <= (IniciandoPC ? ConnectMaxAttempts : 1);
         ++attempt) {
        if (attempt > 1) // the pause, like the attempts, lets the windows paint
            runBlockingCall(BlockingCall::Other,
                            [pause = ConnectRetryPause] { std::this_thread::sleep_for(pause); },
                            StatementTimeout, {}, {});
        try {
            beginConnection(*BancoGadgets, *TransacGadgets, databaseName, values.Usuario, values.Senha);
            BancoGadgets->Open();
        } catch (const std::exception& error) {
            if (!IniciandoPC) // silent by design when repeated: the next attempt follows
                failure = errorText(error);
        }
    }
    DesconectarBancoDados();
    return failure;
}

void DesconectarBancoDados() {
    // A close given up leaves the attachment to its worker, which detaches
    // it whenever the server answers; either way the connection is closed.
    try {
        if (BancoGadgets)
            BancoGadgets->Close(DetachTimeout);
    } catch (const std::exception&) {
        // The opening's outcome is the test's; the server drops the rest.
    }
    try {
        if (TransacGadgets)
            TransacGadgets->Commit(); // never started: nothing to send
    } catch (const std::exception&) {
    }
    BancoGadgets.reset();
    TransacGadgets.reset();
}
