#pragma once

// The real program under Wine, driven as a user drives it: started as the
// Start menu starts it, its windows found, clicks and keys sent through the
// system's input queue (SendInput), which Wine turns into X input.

#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <windows.h>

#include <functional>
#include <string>

// A visible top-level window of the process that fits; waits 20 s at most,
// and gives nothing when none came.
inline HWND waitForWindow(DWORD processId, const std::function<bool(HWND)>& fits) {
    struct Search {
        DWORD processId;
        const std::function<bool(HWND)>& fits;
        HWND found = nullptr;
    } search{processId, fits};
    const auto visit = [](HWND window, LPARAM context) -> BOOL {
        auto* search = reinterpret_cast<Search*>(context);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(window, &owner);
        if (owner != search->processId || !::IsWindowVisible(window) || !search->fits(window))
            return TRUE;
        search->found = window;
        return FALSE;
    };
    QElapsedTimer waited;
    waited.start();
    while (!search.found && waited.elapsed() < 20000) {
        QTest::qWait(100);
        ::EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    }
    return search.found;
}

// The panel: the 641 x 584 window "Orvanto".
inline bool isPanel(HWND window) {
    wchar_t title[64] = {};
    ::GetWindowTextW(window, title, 64);
    RECT frame{};
    return QString::fromWCharArray(title) == u"Orvanto" && ::GetWindowRect(window, &frame) &&
           frame.right - frame.left == 641 && frame.bottom - frame.top == 584;
}

// A click of the left button at a point of the screen, as the user makes it.
inline void clickAt(int x, int y) {
    const int width = ::GetSystemMetrics(SM_CXSCREEN) - 1;
    const int height = ::GetSystemMetrics(SM_CYSCREEN) - 1;
    INPUT inputs[3] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_MOUSE;
        input.mi.dx = x * 65535 / width;
        input.mi.dy = y * 65535 / height;
    }
    inputs[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &inputs[0], sizeof(INPUT));
    QTest::qWait(100);
    ::SendInput(2, &inputs[1], sizeof(INPUT));
    QTest::qWait(200);
}

// A click at a point of a window (its own coordinates).
inline void clickIn(HWND window, int x, int y) {
    RECT frame{};
    ::GetWindowRect(window, &frame);
    clickAt(frame.left + x, frame.top + y);
}

// The real program, started as the Start menu starts it, and its panel.
struct Program {
    PROCESS_INFORMATION process{};
    HWND window = nullptr;

    ~Program() {
        if (process.hProcess) {
            ::TerminateProcess(process.hProcess, 1); // only when a test failed half-way
            ::WaitForSingleObject(process.hProcess, 5000);
            ::CloseHandle(process.hThread);
            ::CloseHandle(process.hProcess);
        }
    }

    // Starts it and waits (20 s at most) for its 641 x 584 window "Orvanto".
    bool start(const QString& program = QStringLiteral(ORVANTO_PROGRAM)) {
        std::wstring command = L"\"" + program.toStdWString() + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &process))
            return false;
        window = waitForWindow(process.dwProcessId, isPanel);
        QTest::qWait(500); // its first frame
        return window != nullptr;
    }

    // A click at a point of the panel (its own coordinates).
    void click(int x, int y) {
        ::SetForegroundWindow(window);
        clickIn(window, x, y);
    }

    // Sends the panel WM_CLOSE and waits (10 s at most) for the end; the
    // exit status, or a sentinel when it did not end.
    DWORD closeAndWait() {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
        if (::WaitForSingleObject(process.hProcess, 10000) != WAIT_OBJECT_0)
            return DWORD(-2);
        DWORD status = DWORD(-1);
        ::GetExitCodeProcess(process.hProcess, &status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        process = {};
        return status;
    }
};

// A key pressed and let go, by its virtual-key code.
inline void pressKey(WORD key) {
    INPUT inputs[2] = {};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = key;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, inputs, sizeof(INPUT));
    QTest::qWait(80);
}

// Ctrl with a key (Ctrl+A selects a field's text).
inline void pressWithControl(WORD key) {
    INPUT inputs[4] = {};
    for (INPUT& input : inputs)
        input.type = INPUT_KEYBOARD;
    inputs[0].ki.wVk = VK_CONTROL;
    inputs[1].ki.wVk = key;
    inputs[2].ki.wVk = key;
    inputs[2].ki.dwFlags = KEYEVENTF_KEYUP;
    inputs[3].ki.wVk = VK_CONTROL;
    inputs[3].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(4, inputs, sizeof(INPUT));
    QTest::qWait(80);
}

// Text typed into the field with the focus, letter by letter, accents
// included (as Unicode key events, whatever the keyboard layout).
inline void typeText(const QString& text) {
    for (const QChar letter : text) {
        INPUT inputs[2] = {};
        for (INPUT& input : inputs) {
            input.type = INPUT_KEYBOARD;
            input.ki.wScan = letter.unicode();
            input.ki.dwFlags = KEYEVENTF_UNICODE;
        }
        inputs[1].ki.dwFlags |= KEYEVENTF_KEYUP;
        ::SendInput(2, inputs, sizeof(INPUT));
        QTest::qWait(10);
    }
    QTest::qWait(100);
}

// Replaces the text of the field with the focus, as a user does.
inline void retype(const QString& text) {
    pressWithControl('A');
    typeText(text);
}

// A visible top-level window of the process other than the one given (the
// settings dialog over the panel, a message box over the dialog); waits
// 20 s at most.
inline HWND waitForOtherWindow(DWORD processId, HWND other) {
    return waitForWindow(processId, [other](HWND window) { return window != other; });
}
