#include "config_dialog/TfrmConfig.h"

#include "ui_TfrmConfig.h"

#include "database/Alias.h"
#include "database/ClientMissing.h"
#include "database/Conexao.h"
#include "database/Database.h"
#include "platform/ErrorReport.h"
#include "platform/MessageBoxes.h"
#include "platform/Platform.h"
#include "settings/DatabaseLocation.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"
#include "ui/FirstFrame.h"
#include "ui/Fonts.h"
#include "ui/Look.h"
#include "ui/WindowDrag.h"

#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QRadioButton>
#include <QStringListModel>

TfrmConfig* frmConfig = nullptr;

namespace {
const QString DefaultUser = QStringLiteral("SYSDBA");
const QString DefaultPassword = QStringLiteral("quillvane");

// Virtual-key codes the handlers test.
constexpr quint16 vkReturn = 13;
constexpr quint16 vkLeft = 37;
constexpr quint16 vkUp = 38;
constexpr quint16 vkRight = 39;
constexpr quint16 vkDown = 40;

// Tab sizes of the window description (the tab bar cannot hold them
// itself). Width and height are the whole tab's: padding and border of a
// later style come out of them.
const QString LayoutSheet = QStringLiteral("QTabBar::tab { height: 20px; padding: 0px; margin: 0px; }\n"
                                           "QTabBar::tab:first { width: 142px; }\n"
                                           "QTabBar::tab:last { width: 87px; }\n");

QString branchItem(const TQuery& query) {
    const QString code = query.FieldByName(QStringLiteral("CODEMPRESA"));
    const QString name = query.FieldByName(QStringLiteral("NOMEEMPRESA"));
    // One allocation per item: the list may hold a whole network's branches.
    QString item;
    item.reserve(code.size() + 3 + name.size());
    item.append(code).append(QLatin1String(" - ")).append(name);
    return item;
}

bool sameDatabase(const std::optional<StoredLocation>& a, const StoredLocation& b) {
    return a && a->locRem == b.locRem && a->servidor == b.servidor && a->protocolo == b.protocolo &&
           a->caminhoBanco == b.caminhoBanco && a->comp == b.comp;
}

// The location fields as the opening fills them from stored values.
LocationFields shownLocation(const Settings& stored) {
    const ShownLocation shown = unpackLocation(stored.LocRem, stored.Comp, stored.CaminhoBanco);
    LocationFields fields{shown.remote, {}, -1, Trimmed(shown.path)};
    if (shown.remote) {
        fields.server = Trimmed(stored.Servidor);
        bool ok = false;
        const int index = stored.Protocolo.toInt(&ok, 10);
        // The list has three protocols; any other index shows none.
        fields.protocol = ok && index >= 0 && index <= 2 ? index : -1;
    }
    return fields;
}

// The code part of a branch item ("01" of "01 - MATRIZ").
QString branchCode(const QString& item) {
    const qsizetype separator = item.indexOf(QStringLiteral(" - "));
    return separator < 0 ? item : item.left(separator);
}

void fillBranches(TQuery& query, QComboBox* list) {
    query.SQL = QStringLiteral("SELECT CODEMPRESA, NOMEEMPRESA FROM FILIAIS WHERE FILIALATIVA <> 'N'");
    query.Open();
    QStringList items;
    items.reserve(query.RecordCount());
    for (query.First(); !query.Eof(); query.Next())
        items.append(branchItem(query));
    TfrmConfig::setBranchItems(list, items);
}
} // namespace

// A temporary connection with its transaction, as the dialog's two probes
// make them. Members are destroyed connection first (which commits its
// transaction), then the transaction.
struct TfrmConfig::BranchConnection {
    TTransaction TransFiliais;
    TDatabase BancoFiliais;

    // The user and password go on as arguments down to the parameter block:
    // no member of the dialog holds them on the way.
    void begin(const QString& databaseName, const QString& user, const QString& password) {
        beginConnection(BancoFiliais, TransFiliais, databaseName, user, password);
    }
    // Waits for the attempt begin() began; a failure is silent and
    // leaves the connection closed. None begun: the connection has no name,
    // and opening it fails before any client call. Returns why, when no
    // client library could be loaded: no database can be read at all then.
    QString open() {
        try {
            BancoFiliais.Open();
        } catch (const fb::ClientMissing& missing) {
            return missing.text();
        } catch (const std::exception&) {
        }
        return {};
    }
};

TfrmConfig::TfrmConfig(QWidget* owner, Settings& values)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TfrmConfig>()),
      m_values(values) {
    // The branch list is read through what the dialog will show: the
    // settings file as it is now, not the values loaded when the program
    // started (another panel, a gadget or a person may have changed it
    // since). Its connection attaches while the window is built: the two
    // take about as long, and need not wait for each other. None begins
    // when a value it needs is empty.
    // A folder at the file's path is no file, as for the panel's start.
    if (IniFile ArqIni(settingsFilePath()); ArqIni.exists())
        m_stored = readSettings(ArqIni);
    m_branchOpening = std::make_unique<BranchConnection>();
    if (m_stored && !m_stored->CaminhoBanco.isEmpty() && !m_stored->Usuario.isEmpty() &&
        !m_stored->Senha.isEmpty()) {
        const LocationFields shown = shownLocation(*m_stored);
        // The database a save of the fields as shown would store, reached
        // as the program's own connection reaches a stored one.
        m_openingFrom = packLocation(shown, !IsWrongIP(shown.server));
        m_branchOpening->begin(DatabaseNameFor(m_openingFrom->locRem, m_openingFrom->protocolo,
                                               m_openingFrom->servidor, m_openingFrom->caminhoBanco),
                               m_stored->Usuario, m_stored->Senha);
    }
    ui->setupUi(this);
    applyDialogLook(this);
    ensureTahoma();
    QFont base(QStringLiteral("Tahoma"));
    base.setPixelSize(11);
    setFont(base);
    const auto bold = [&base](int pixels) {
        QFont font = base;
        font.setPixelSize(pixels);
        font.setBold(true);
        return font;
    };
    ui->lblTitulo2->setFont(bold(15));
    ui->btnSalvar->setFont(bold(12));
    ui->btnCancelar->setFont(bold(12));
    ui->tbcConfig->tabBar()->setFont(bold(11));

    QFile styleBook(QStringLiteral(":/styles/dialog.qss"));
    setStyleSheet(LayoutSheet +
                  (styleBook.open(QIODevice::ReadOnly) ? QString::fromUtf8(styleBook.readAll()) : QString()));
    // Captions that size themselves to their text: a font wider than the
    // designed one widens them rather than clipping them.
    for (QLabel* label : {ui->lblTitulo, ui->lblTitulo2, ui->lblCaminhoBanco, ui->lblUsuario, ui->lblSenha,
                          ui->lblConfSenha, ui->lblDirGadgets})
        fitToText(label);

    // The branch list may hold a whole network's branches: plain texts, rows
    // of one height, and no measuring of every text to size the box.
    ui->ppbFiliais->setModel(new QStringListModel(ui->ppbFiliais));
    ui->ppbFiliais->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* rows = qobject_cast<QListView*>(ui->ppbFiliais->view()))
        rows->setUniformItemSizes(true);

    // uic leaves the first item selected; both lists start with none.
    ui->ppbProtocolo->setCurrentIndex(-1);
    ui->ppbFiliais->setCurrentIndex(-1);
    ui->tbcConfig->tabBar()->setFocusPolicy(Qt::NoFocus);

    // Labels take no presses: one on a title reaches the background panel.
    ui->lblTitulo->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->lblTitulo2->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A press on a field or button, even a disabled one, starts no drag. The
    // key strokes and focus changes of the fields, lists and buttons go
    // through the handlers.
    ui->spbCaminhoBanco->setAttribute(Qt::WA_NoMousePropagation);
    ui->spbPastaGadgets->setAttribute(Qt::WA_NoMousePropagation);
    for (QWidget* w :
         std::initializer_list<QWidget*>{ui->edtCaminhoBanco, ui->edtUsuario, ui->edtSenha, ui->edtConfSenha,
                                         ui->edtPasta, ui->edtServidor, ui->ppbFiliais, ui->ppbProtocolo,
                                         ui->rdbLocal, ui->rdbRemota, ui->btnSalvar, ui->btnCancelar}) {
        w->setAttribute(Qt::WA_NoMousePropagation);
        w->installEventFilter(this);
    }

    connect(ui->btnSalvar, &QPushButton::clicked, this, [this] { runGuarded([&] { btnSalvarClick(); }); });
    connect(ui->btnCancelar, &QPushButton::clicked, this,
            [this] { runGuarded([&] { btnCancelarClick(); }); });
    connect(ui->rdbRemota, &QRadioButton::toggled, this, [this] { runGuarded([&] { rdbRemotaChange(); }); });
    connect(ui->ppbProtocolo, &QComboBox::currentIndexChanged, this, [this] { locationEdited(); });
    connect(ui->spbPastaGadgets, &QToolButton::clicked, this,
            [this] { runGuarded([&] { spbPastaGadgetsClick(); }); });
    connect(ui->spbCaminhoBanco, &QToolButton::clicked, this,
            [this] { runGuarded([&] { spbCaminhoBancoClick(); }); });
    connect(&tmrMover, &QTimer::timeout, this, [this] { runGuarded([&] { tmrMoverTimer(); }); });
    auto* handles = new DragHandles(this, std::bind_front(&TfrmConfig::pnlFundoMouseDown, this),
                                    std::bind_front(&TfrmConfig::pnlFundoMouseUp, this));
    for (QWidget* handle :
         std::initializer_list<QWidget*>{ui->pnlFundo, ui->tbcConfig, ui->grbConexao, ui->imgLogo})
        handles->add(handle);

    // While the branch list's connection opens.
    platform().prepareWindow(this);
    FormCreate();
    // Letting go of the branch connection is a round trip to a server, or the
    // local engine's shutdown: the dialog shows first.
    afterFirstFrame(this, [this] { m_branchConnection.reset(); });
}

void TfrmConfig::setBranchItems(QComboBox* list, const QStringList& items) {
    auto* texts = qobject_cast<QStringListModel*>(list->model());
    if (texts && texts->rowCount() == 0)
        texts->setStringList(items); // one reset rather than a row at a time
    else
        list->addItems(items);
}

TfrmConfig::~TfrmConfig() {
    // While the dialog is whole: closing may process events.
    m_branchOpening.reset();
    m_branchConnection.reset();
    // The controls outlive this part of the object; no handler may run then.
    for (QWidget* w : findChildren<QWidget*>())
        w->removeEventFilter(this);
}

// ---------------------------------------------------------------- opening

void TfrmConfig::FormCreate() {
    std::unique_ptr<BranchConnection> conexao;
    std::unique_ptr<TQuery> qryFiliais;

    // The temporary connection from the settings file, begun when the
    // dialog was.
    auto ConecBanco = [&] {
        conexao = std::move(m_branchOpening);
        m_clientMissing = conexao->open(); // told when the list is used
    };
    ConecBanco();

    if (conexao->BancoFiliais.Connected()) {
        try {
            qryFiliais = std::make_unique<TQuery>(&conexao->BancoFiliais);
            fillBranches(*qryFiliais, ui->ppbFiliais);
        } catch (const std::exception& error) {
            // A database without a usable branch table must not keep the user
            // from correcting its path: report, then go on as after a failed
            // connection, with an empty list.
            qryFiliais.reset();
            ui->ppbFiliais->clear();
            reportUncaughtError(error);
        }
    }
    ui->ppbFiliais->setCurrentIndex(-1);

    if (!m_stored) {
        ui->edtPasta->setText(defaultGadgetsFolder());
    } else {
        const Settings& stored = *m_stored;
        m_values.Comp = stored.Comp;
        ui->edtPasta->setText(stored.DiretorioGadgets);
        ui->edtUsuario->setText(stored.Usuario);
        ui->edtSenha->setText(stored.Senha);
        ui->edtConfSenha->setText(stored.Senha);

        const ShownLocation shown = unpackLocation(stored.LocRem, stored.Comp, stored.CaminhoBanco);
        (shown.remote ? ui->rdbRemota : ui->rdbLocal)->setChecked(true);
        ui->edtCaminhoBanco->setText(shown.path);
        CamBanco = ui->edtCaminhoBanco->text();

        ui->spbCaminhoBanco->setEnabled(!ui->rdbRemota->isChecked());

        if (ui->rdbRemota->isChecked()) {
            ui->edtServidor->setText(stored.Servidor);
            bool ok = false;
            const int index = stored.Protocolo.toInt(&ok, 10);
            // An index the list does not have shows no protocol.
            ui->ppbProtocolo->setCurrentIndex(ok ? index : -1);
        }

        m_values.Filial = stored.Filial;

        if (qryFiliais && qryFiliais->Locate(QStringLiteral("CODEMPRESA"), m_values.Filial)) {
            ui->ppbFiliais->setCurrentIndex(
                ui->ppbFiliais->findText(branchItem(*qryFiliais), Qt::MatchExactly | Qt::MatchCaseSensitive));
        }
    }

    // The list belongs to the database it was read from, when the read gave
    // a branch; a list that stayed empty is read again at its next focus.
    if (ui->ppbFiliais->count() > 0)
        m_listFrom = m_openingFrom;
    MudouBanco = !sameDatabase(m_listFrom, fieldsLocation());
    if (Trimmed(ui->edtCaminhoBanco->text()).isEmpty()) {
        ui->edtCaminhoBanco->setText(retornaCaminho(QStringLiteral("VALDORE")));
        CamBanco = ui->edtCaminhoBanco->text();
        MudouBanco = true;
    }
    if (Trimmed(ui->edtUsuario->text()).isEmpty())
        ui->edtUsuario->setText(DefaultUser);
    if (Trimmed(ui->edtSenha->text()).isEmpty())
        ui->edtSenha->setText(DefaultPassword);
    if (Trimmed(ui->edtConfSenha->text()).isEmpty())
        ui->edtConfSenha->setText(DefaultPassword);

    qryFiliais.reset();
    m_branchConnection = std::move(conexao);
    m_stored.reset(); // the file's password, among them, is in the fields now

    ui->tbcConfig->setCurrentIndex(0);
    ui->edtCaminhoBanco->setFocus();
    m_focused = ui->edtCaminhoBanco;
}

// ----------------------------------------------------------------- saving

void TfrmConfig::showPage(int page) {
    // The page hands the focus to a control of its own on the way; only the
    // move that follows is the dialog's.
    m_showingPage = true;
    ui->tbcConfig->setCurrentIndex(page);
    m_showingPage = false;
}

void TfrmConfig::moveFocus(QWidget* field) {
    field->setFocus(Qt::OtherFocusReason);
    // No focus event comes while the window is inactive (a box has just
    // closed) or when the control already held the focus: the handlers run
    // now all the same, as they do for a move on the original platform.
    if (m_focused != field)
        focusArrived(field, Qt::OtherFocusReason);
}

void TfrmConfig::btnSalvarClick() {
    const QString pasta = Trimmed(ui->edtPasta->text());
    const QString caminho = Trimmed(ui->edtCaminhoBanco->text());
    const QString usuario = Trimmed(ui->edtUsuario->text());
    const QString senha = Trimmed(ui->edtSenha->text());
    const QString confSenha = Trimmed(ui->edtConfSenha->text());
    const QString servidor = Trimmed(ui->edtServidor->text());
    const bool remota = ui->rdbRemota->isChecked();

    // The checks in their order: the first that fails is told, and its
    // field takes the focus, its page (-1: above the pages) shown first; a
    // password not confirmed is typed again.
    const struct {
        bool failed;
        const char16_t* text;
        int page;
        QWidget* field;
        bool retype = false;
    } checks[] = {
        {pasta.isEmpty(), u"Informe a pasta das Gadgets!", 1, ui->edtPasta},
        {caminho.isEmpty(), u"Informe o caminho do banco de dados!", 0, ui->edtCaminhoBanco},
        {usuario.isEmpty(), u"Informe o usuário do banco de dados!", 0, ui->edtUsuario},
        {senha.isEmpty(), u"Informe a senha do banco de dados!", 0, ui->edtSenha},
        {confSenha.isEmpty(), u"Confirme a senha do banco de dados!", 0, ui->edtConfSenha},
        {senha != confSenha, u"Senha do banco de dados não confirmada!", 0, ui->edtSenha, true},
        {remota && servidor.isEmpty(), u"Informe o Servidor!", -1, ui->edtServidor},
        {remota && !IsWrongIP(servidor) && ui->ppbProtocolo->currentIndex() < 0,
         u"Informe o Protocolo da conexão!", -1, ui->ppbProtocolo},
    };
    for (const auto& check : checks) {
        if (!check.failed)
            continue;
        MessageDlg(QString::fromUtf16(check.text));
        if (check.retype) {
            ui->edtSenha->clear();
            ui->edtConfSenha->clear();
        }
        if (check.page >= 0)
            showPage(check.page);
        moveFocus(check.field);
        return;
    }
    // A value the settings file cannot hold exactly (on Windows, a letter
    // outside the ANSI code page) would be stored as another: refused here,
    // with nothing changed, naming the field as the dialog shows it.
    const struct {
        const char16_t* caption;
        QString value;
        int page;
        QWidget* field;
        bool secret = false;
    } stored[] = {
        {u"Caminho do Banco de Dados", caminho, 0, ui->edtCaminhoBanco},
        {u"Usuário (Banco de Dados)", usuario, 0, ui->edtUsuario},
        {u"Senha (Banco de Dados)", senha, 0, ui->edtSenha, true},
        {u"Pasta das Gadgets", ui->edtPasta->text(), 1, ui->edtPasta},
        {u"Servidor", remota ? servidor : QString(), -1, ui->edtServidor},
    };
    for (const auto& field : stored) {
        const QString lacking = charactersTheFileCannotHold(field.value);
        if (lacking.isEmpty())
            continue;
        MessageDlg(
            QStringLiteral("O campo \"%1\" tem caracteres que o Windows não consegue gravar no arquivo de "
                           "configurações%2.\r\nTroque-os e salve de novo.")
                .arg(QString::fromUtf16(field.caption),
                     field.secret ? QString() : QStringLiteral(": ") + lacking));
        if (field.page >= 0)
            showPage(field.page);
        moveFocus(field.field);
        return;
    }
    // A list read for another database would store a branch that the saved
    // one does not have: a list that is stale, or was read from a database
    // other than the one about to be stored (another server, protocol or
    // connection kind with the same path), is read again through the
    // fields first, keeping the branch of the same code selected when it
    // has one.
    const StoredLocation location = fieldsLocation();
    const bool listRead = MudouBanco || !sameDatabase(m_listFrom, location);
    if (listRead) {
        const QString code = branchCode(ui->ppbFiliais->currentText());
        MudouBanco = true;
        m_toldClientMissing = true; // the branch check below says it
        ppbFiliaisEnter();
        for (int i = 0; !code.isEmpty() && i < ui->ppbFiliais->count(); ++i) {
            if (branchCode(ui->ppbFiliais->itemText(i)) == code) {
                ui->ppbFiliais->setCurrentIndex(i);
                break;
            }
        }
    }
    if (ui->ppbFiliais->currentIndex() < 0 || !sameDatabase(m_listFrom, location)) {
        // Without a client no branch can be listed: the warning says why.
        MessageDlg(QStringLiteral("Selecione a Filial em que será validada a senha!") +
                   (m_clientMissing.isEmpty() ? QString() : QStringLiteral("\r\n\r\n") + m_clientMissing));
        showPage(1);
        // Just read: entering it now would only try the same fields again.
        if (listRead)
            m_focused = ui->ppbFiliais;
        moveFocus(ui->ppbFiliais);
        return;
    }

    // The values in memory follow the file only once it is written: a save
    // that fails leaves them naming the database the file still names.
    Settings saved = m_values;
    saved.LocRem = location.locRem;
    saved.Servidor = location.servidor;
    saved.Protocolo = location.protocolo;
    saved.CaminhoBanco = location.caminhoBanco;
    saved.Comp = location.comp;
    saved.Usuario = usuario;
    saved.Senha = senha;
    const QString folder = WithFolderSeparator(ui->edtPasta->text());
    if (folder != ui->edtPasta->text())
        ui->edtPasta->setText(folder);
    saved.DiretorioGadgets = ui->edtPasta->text();
    saved.Filial = ui->ppbFiliais->currentText().left(2);

    // The opening's connection is gone before the file and the database are used.
    m_branchConnection.reset();
    SalvaIni(saved);
    m_values = std::move(saved);
    if (const std::optional<QString> failure = ConectaBancoDados(m_values, false))
        ShowMessage(
            QStringLiteral("Rezovuz - Edozed ev Urevivar\r\n\r\nNão foi possível conectar ao banco de "
                           "dados!\r\n") +
            *failure);
    accept();
}

void TfrmConfig::btnCancelarClick() {
    reject();
}

void TfrmConfig::done(int result) {
    m_branchConnection.reset();
    QDialog::done(result);
}

// ------------------------------------------------ branch list and switch

StoredLocation TfrmConfig::fieldsLocation() const {
    const QString servidor = Trimmed(ui->edtServidor->text());
    return packLocation({ui->rdbRemota->isChecked(), servidor, ui->ppbProtocolo->currentIndex(),
                         Trimmed(ui->edtCaminhoBanco->text())},
                        !IsWrongIP(servidor));
}

void TfrmConfig::locationEdited() {
    if (!sameDatabase(m_listFrom, fieldsLocation()))
        MudouBanco = true;
}

void TfrmConfig::edtCaminhoBancoExit() {
    const QString Caminho = Trimmed(ui->edtCaminhoBanco->text());
    if (Caminho != CamBanco)
        MudouBanco = true;
    const auto typed = splitServerPath(Caminho);
    if (!typed) {
        locationEdited();
        return;
    }
    ui->edtCaminhoBanco->setText(typed->path);
    ui->edtServidor->setText(typed->server);
    ui->rdbRemota->setChecked(true);
    locationEdited();
    moveFocus(ui->edtUsuario);
}

void TfrmConfig::ppbFiliaisEnter() {
    // A change that no exit saw (the server typed while the window lost
    // the activation, say) still makes the list stale.
    locationEdited();
    if (!MudouBanco)
        return;
    // The opening's connection is gone before the dialog touches a database again.
    m_branchConnection.reset();
    QComboBox* list = ui->ppbFiliais;
    list->clear();
    m_listFrom.reset();

    // The probe from the fields.
    std::unique_ptr<BranchConnection> conexao;
    auto ConecBanco = [&] {
        conexao = std::make_unique<BranchConnection>();
        m_clientMissing.clear();
        const QString P = Trimmed(ui->edtCaminhoBanco->text());
        const QString U = Trimmed(ui->edtUsuario->text());
        const QString W = Trimmed(ui->edtSenha->text());
        const QString S = Trimmed(ui->edtServidor->text());
        if (P.isEmpty() || U.isEmpty() || W.isEmpty())
            return;
        if (const auto name =
                probeDatabaseName({ui->rdbRemota->isChecked(), S, ui->ppbProtocolo->currentIndex(), P})) {
            conexao->begin(*name, U, W);
            m_clientMissing = conexao->open();
        }
    };
    ConecBanco();
    if (!m_clientMissing.isEmpty() && !m_toldClientMissing) {
        m_toldClientMissing = true;
        ShowMessage(m_clientMissing);
    }

    if (conexao->BancoFiliais.Connected()) {
        try {
            TQuery qryFiliais(&conexao->BancoFiliais);
            fillBranches(qryFiliais, list);
        } catch (...) {
            // The list stays empty and stale; the error goes on to the report.
            list->clear();
            list->setCurrentIndex(-1);
            throw;
        }
        if (list->count() > 0) {
            CamBanco = Trimmed(ui->edtCaminhoBanco->text());
            m_listFrom = fieldsLocation();
            MudouBanco = false;
        }
    }
    list->setCurrentIndex(-1);
}

void TfrmConfig::rdbRemotaChange() {
    const bool remota = ui->rdbRemota->isChecked();
    ui->edtServidor->setEnabled(remota);
    ui->ppbProtocolo->setEnabled(remota);
    ui->spbCaminhoBanco->setEnabled(!remota);
    if (remota) {
        moveFocus(ui->edtServidor);
    } else {
        ui->edtServidor->clear();
        ui->ppbProtocolo->setCurrentIndex(-1);
    }
    // The other connection kind with the same path is another database.
    locationEdited();
}

// --------------------------------------------------- keys and pickers

void TfrmConfig::enterMove(QObject* Sender, QChar KeyChar) {
    if (KeyChar != u'\r')
        return;
    // Where Enter goes from each field, and the page it shows first (-1: none).
    const struct {
        QObject* from;
        int page;
        QWidget* to;
    } moves[] = {
        {ui->edtCaminhoBanco, -1, ui->edtUsuario}, {ui->edtUsuario, -1, ui->edtSenha},
        {ui->edtSenha, -1, ui->edtConfSenha},      {ui->edtConfSenha, 1, ui->edtPasta},
        {ui->edtPasta, -1, ui->ppbFiliais},        {ui->edtServidor, -1, ui->ppbProtocolo},
        {ui->rdbLocal, 0, ui->edtCaminhoBanco},
    };
    for (const auto& move : moves) {
        if (move.from != Sender)
            continue;
        if (move.page >= 0)
            showPage(move.page);
        moveFocus(move.to);
        return;
    }
}

void TfrmConfig::ppbProtocoloKeyDown(QObject*, quint16& Key, QChar&, Qt::KeyboardModifiers) {
    MudaItemMenu(ui->ppbProtocolo, Key);
}

void TfrmConfig::ppbFiliaisKeyDown(QObject*, quint16& Key, QChar&, Qt::KeyboardModifiers) {
    MudaItemMenu(ui->ppbFiliais, Key);
}

void TfrmConfig::btnSalvarKeyDown(QObject*, quint16& Key, QChar&, Qt::KeyboardModifiers) {
    if (Key == vkRight)
        moveFocus(ui->btnCancelar);
}

void TfrmConfig::btnCancelarKeyDown(QObject*, quint16& Key, QChar&, Qt::KeyboardModifiers) {
    if (Key == vkLeft)
        moveFocus(ui->btnSalvar);
}

void TfrmConfig::MudaItemMenu(QComboBox* PopPupBox, quint16 Tecla) {
    const int n = PopPupBox->count();
    const int i = PopPupBox->currentIndex();
    if ((Tecla == vkRight || Tecla == vkDown) && i != n - 1)
        PopPupBox->setCurrentIndex(i + 1);
    if ((Tecla == vkUp || Tecla == vkLeft) && i != 0)
        PopPupBox->setCurrentIndex(std::max(i - 1, -1));
}

QString TfrmConfig::SelecionarPasta(QWidget* wnd, const QString& Title) {
    return platform().selectFolder(wnd, Title);
}

void TfrmConfig::spbPastaGadgetsClick() {
    const QString Pasta =
        SelecionarPasta(this, QStringLiteral("Informe em qual pasta se encontram as Gadgets"));
    if (Pasta.isEmpty())
        return;
    ui->edtPasta->setText(Pasta);
    ui->edtPasta->selectAll();
    moveFocus(ui->edtPasta);
}

void TfrmConfig::spbCaminhoBancoClick() {
    const std::optional<QString> file = platform().openFile(this);
    if (!file)
        return;
    ui->edtCaminhoBanco->setText(*file);
    ui->edtCaminhoBanco->selectAll();
    moveFocus(ui->edtCaminhoBanco);
}

// ------------------------------------------------------------- dragging

void TfrmConfig::pnlFundoMouseDown(QObject*, Qt::MouseButton, Qt::MouseButtons Shift) {
    m_drag.mouseDown(frmConfig ? frmConfig : this, Shift);
}

void TfrmConfig::pnlFundoMouseUp(QObject*, Qt::MouseButton, Qt::MouseButtons) {
    m_drag.mouseUp();
}

void TfrmConfig::tmrMoverTimer() {
    m_drag.tick(frmConfig ? frmConfig : this);
}

// --------------------------------------------------------- event wiring

void TfrmConfig::focusArrived(QWidget* widget, Qt::FocusReason reason) {
    // The focus came back to where it logically was (the window active
    // again, a list's popup closed), or a page is handing it on its way.
    if (reason == Qt::PopupFocusReason || m_focused == widget || m_showingPage)
        return;
    QPointer<QWidget> previous = m_focused;
    m_focused = widget;
    // The path field lost the focus while the window was inactive (no
    // event then): its exit runs now, before the list's entry.
    if (previous == ui->edtCaminhoBanco)
        runGuarded([&] { edtCaminhoBancoExit(); });
    // Whatever brought the focus into the list (a click, a key, a page the
    // user showed, a move of the dialog's), a stale list is read now.
    if (widget == ui->ppbFiliais && m_focused == widget)
        runGuarded([&] { ppbFiliaisEnter(); });
}

void TfrmConfig::focusLeft(QWidget* widget, Qt::FocusReason reason) {
    if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason || m_focused != widget)
        return;
    m_focused = nullptr;
    if (widget == ui->edtCaminhoBanco)
        runGuarded([&] { edtCaminhoBancoExit(); });
    else if (widget == ui->edtServidor)
        locationEdited();
}

bool TfrmConfig::keyDown(QObject* watched, QKeyEvent* event) {
    // The stroke as the handlers take it: Qt's arrow keys run in the virtual
    // keys' order (left, up, right, down), and Enter's character is a CR.
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const bool arrow = key >= Qt::Key_Left && key <= Qt::Key_Down;
    quint16 Key = enter ? vkReturn : arrow ? quint16(vkLeft + (key - Qt::Key_Left)) : 0;
    const QString text = event->text();
    QChar KeyChar = enter ? QChar(u'\r') : text.isEmpty() ? QChar() : text.at(0);
    const Qt::KeyboardModifiers Shift = event->modifiers();
    using Handler = void (TfrmConfig::*)(QObject*, quint16&, QChar&, Qt::KeyboardModifiers);
    const std::pair<QObject*, Handler> handlers[] = {
        {ui->edtCaminhoBanco, &TfrmConfig::edtCaminhoBancoKeyDown},
        {ui->edtUsuario, &TfrmConfig::edtUsuarioKeyDown},
        {ui->edtSenha, &TfrmConfig::edtSenhaKeyDown},
        {ui->edtConfSenha, &TfrmConfig::edtConfSenhaKeyDown},
        {ui->edtPasta, &TfrmConfig::edtPastaKeyDown},
        {ui->edtServidor, &TfrmConfig::edtServidorKeyDown},
        {ui->rdbLocal, &TfrmConfig::rdbLocalKeyDown},
        {ui->ppbProtocolo, &TfrmConfig::ppbProtocoloKeyDown},
        {ui->ppbFiliais, &TfrmConfig::ppbFiliaisKeyDown},
        {ui->btnSalvar, &TfrmConfig::btnSalvarKeyDown},
        {ui->btnCancelar, &TfrmConfig::btnCancelarKeyDown},
    };
    runGuarded([&] {
        for (const auto& [control, handler] : handlers) {
            if (control == watched)
                (this->*handler)(watched, Key, KeyChar, Shift);
        }
    });
    // The lists and buttons step and move by the handlers alone; Qt's own
    // arrow handling there would take a second step.
    if (arrow && (watched == ui->rdbLocal || watched == ui->rdbRemota)) {
        // As the original platform's dialogs do: any arrow goes to the group's
        // other button (the group wraps round), focus first, then the check, so
        // the change handler's own focus move is the last word.
        QRadioButton* to = watched == ui->rdbLocal ? ui->rdbRemota : ui->rdbLocal;
        runGuarded([&] {
            moveFocus(to);
            to->setChecked(true);
        });
        return true;
    }
    const bool ownArrows = watched == ui->ppbProtocolo || watched == ui->ppbFiliais ||
                           watched == ui->btnSalvar || watched == ui->btnCancelar;
    return arrow && ownArrows;
}

bool TfrmConfig::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        return keyDown(watched, static_cast<QKeyEvent*>(event));
    case QEvent::FocusIn:
        focusArrived(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        return false;
    case QEvent::FocusOut:
        focusLeft(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        return false;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

void TfrmConfig::keyPressEvent(QKeyEvent* event) {
    // Enter only walks the fields, and only "Cancelar" closes the dialog:
    // neither Enter nor Escape may reach QDialog's default button or reject().
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        event->accept();
    else
        QDialog::keyPressEvent(event);
}
