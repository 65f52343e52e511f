/*
 * Moves a window by polling the cursor while the left button is held. mouseDown records the cursor
 * and window start positions and starts the timer, each tick moves the window by the cursor's
 * offset from that start, and mouseUp stops it. DragHandles filters presses, double-clicks and
 * releases on the handle widgets, hands them to the down or up callback and swallows them.
 */
#include "ui/WindowDrag.h"

#include "platform/Platform.h"

#include <QMouseEvent>
#include <QTimer>
#include <QWidget>

WindowDrag::WindowDrag(QTimer& tmrMover) : m_timer(tmrMover) {
    m_timer.setObjectName(QStringLiteral("tmrMover"));
    // One-millisecond precise ticks keep the window close behind the cursor.
    m_timer.setInterval(1);
    m_timer.setTimerType(Qt::PreciseTimer);
}

void WindowDrag::mouseDown(QWidget* window, Qt::MouseButtons shiftState) {
    if (!(shiftState & Qt::LeftButton))
        return;
    Capturar = true;
    m_timer.start();
    MouseDownInic = platform().cursorPos();
    PosIniObjeto = window->pos();
}

void WindowDrag::mouseUp() {
    Capturar = false;
    m_timer.stop();
}

// The cursor is read even when no drag runs. Example: cursor start (100,50), window start
// (300,200), cursor now (110,45): the window goes to (310,195), x first and then y.
void WindowDrag::tick(QWidget* window) {
    MouseDownAtu = platform().cursorPos();
    if (!Capturar)
        return;
    window->move(MouseDownAtu.x() - MouseDownInic.x() + PosIniObjeto.x(), window->y());
    window->move(window->x(), MouseDownAtu.y() - MouseDownInic.y() + PosIniObjeto.y());
}

DragHandles::DragHandles(QObject* parent, Handler down, Handler up)
    : QObject(parent), m_down(std::move(down)), m_up(std::move(up)) {}

void DragHandles::add(QWidget* handle) {
    handle->installEventFilter(this);
}

bool DragHandles::eventFilter(QObject* watched, QEvent* event) {
    const bool down =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (!down && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    (down ? m_down : m_up)(watched, mouse->button(), mouse->buttons());
    return true;
}
