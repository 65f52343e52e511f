#pragma once

#include "settings/DatabaseLocation.h"
#include "settings/IsWrongIP.h"
#include "settings/Settings.h"
#include "ui/WindowDrag.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace Ui {
class TfrmConfig;
}
class QComboBox;

// The settings dialog: where the ERP database lives, its user and password,
// the gadgets folder and the branch. Built anew for every opening; FormCreate
// loads the fields from the settings file, "Salvar" checks them, writes the
// file and, once it is written, the settings values it is lent.
class TfrmConfig : public QDialog {
public:
    TfrmConfig(QWidget* owner, Settings& values);
    ~TfrmConfig() override;

    // Handlers, named after the control and the event they answer.
    void FormCreate();
    void btnSalvarClick();
    void btnCancelarClick();
    void edtCaminhoBancoExit();
    void ppbFiliaisEnter();
    void rdbRemotaChange();

    // Key-down handlers: Key is the virtual-key code (37 to 40 for the
    // arrows, 13 for Enter), KeyChar the character the stroke produces.
    // They change neither; the control's own handling follows. Those of the
    // fields only move the focus on Enter, as one table says.
    void edtCaminhoBancoKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void edtUsuarioKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void edtSenhaKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void edtConfSenhaKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void edtPastaKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void edtServidorKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void rdbLocalKeyDown(QObject* Sender, quint16&, QChar& KeyChar, Qt::KeyboardModifiers) {
        enterMove(Sender, KeyChar);
    }
    void ppbProtocoloKeyDown(QObject* Sender, quint16& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    void ppbFiliaisKeyDown(QObject* Sender, quint16& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    void btnSalvarKeyDown(QObject* Sender, quint16& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);
    void btnCancelarKeyDown(QObject* Sender, quint16& Key, QChar& KeyChar, Qt::KeyboardModifiers Shift);

    // Steps the selected item of a drop-down list: Right/Down forward,
    // Left/Up back, never past either end.
    void MudaItemMenu(QComboBox* PopPupBox, quint16 Tecla);
    // The folder chooser owned by wnd; the chosen folder, or empty.
    QString SelecionarPasta(QWidget* wnd, const QString& Title);
    void spbPastaGadgetsClick();
    void spbCaminhoBancoClick();

    void pnlFundoMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::MouseButtons Shift);
    void pnlFundoMouseUp(QObject* Sender, Qt::MouseButton Button, Qt::MouseButtons Shift);
    void tmrMoverTimer();

    static bool IsWrongIP(const QString& ip) { return ::IsWrongIP(ip); }

    // Appends the branch texts to the branch list in one step.
    static void setBranchItems(QComboBox* list, const QStringList& items);

    // Read access for the tests.
    const QString& camBanco() const { return CamBanco; }
    bool mudouBanco() const { return MudouBanco; }
    // The database the branch list was read from, as a save stores it;
    // nothing while no read gave a branch.
    const std::optional<StoredLocation>& listFrom() const { return m_listFrom; }
    const WindowDrag& drag() const { return m_drag; }

    QTimer tmrMover;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct BranchConnection;

    // The database the fields name, exactly as a save would store it.
    StoredLocation fieldsLocation() const;
    // A field of the location changed: the list is stale unless it was
    // read from the database the fields now name.
    void locationEdited();

    void focusArrived(QWidget* widget, Qt::FocusReason reason);
    void focusLeft(QWidget* widget, Qt::FocusReason reason);
    // The dialog's own focus moves: the handlers of the move run even where
    // the toolkit sends no focus event.
    void moveFocus(QWidget* field);
    void showPage(int page);
    bool keyDown(QObject* watched, QKeyEvent* event);
    // The Enter moves of the fields that only move the focus.
    void enterMove(QObject* Sender, QChar KeyChar);

    std::unique_ptr<Ui::TfrmConfig> ui;
    Settings& m_values;
    WindowDrag m_drag{tmrMover};
    // The connection the branch list was read through, closed once the
    // dialog has shown its first frame or when it closes, whichever comes first.
    std::unique_ptr<BranchConnection> m_branchConnection;
    // The connection begun as the dialog is built, until FormCreate takes it,
    // and the database it names.
    std::unique_ptr<BranchConnection> m_branchOpening;
    std::optional<StoredLocation> m_openingFrom;
    // The settings file as the opening read it, until FormCreate has filled
    // the fields from it; nothing when it was absent.
    std::optional<Settings> m_stored;
    QString CamBanco;
    bool MudouBanco = false;
    // Why the last read of the branch list found no client library (the
    // text naming the libraries tried), or empty; and whether the user has
    // been told so, which happens once.
    QString m_clientMissing;
    bool m_toldClientMissing = false;
    std::optional<StoredLocation> m_listFrom;
    // The control that holds the focus as the handlers see it: a window
    // losing activation or a list opening its popup does not move it.
    QPointer<QWidget> m_focused;
    bool m_showingPage = false;
};

// The settings dialog while it is open; empty at every other moment.
extern TfrmConfig* frmConfig;
