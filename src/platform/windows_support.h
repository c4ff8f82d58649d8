// What the Windows sources of this folder share: paths and error codes as the
// rest of the tool knows them, and the console's read cut short by an ending.
#ifndef TIDLIST_PLATFORM_WINDOWS_SUPPORT_H_
#define TIDLIST_PLATFORM_WINDOWS_SUPPORT_H_

#include <windows.h>

#include <functional>
#include <string>

namespace tidlist::windows {

// The UTF-16 form of a path in the system's ANSI code page, the code page the
// C runtime's narrow file functions use (932 on a Japanese system). Empty when
// it does not convert.
std::wstring wide_path(const std::string& path);

// The errno value nearest to a system error code, so that callers report it
// with strerror() as on other systems; EIO for the codes without one.
int errno_from(DWORD error);

// Called when a read of the console window came back empty, which Ctrl-C,
// Ctrl-Break or the closing of the window do before the system starts the
// thread of their event: waits for that thread, which ends the process with
// the event's status. Returns only when no event comes within a bound that
// only a console that ends reads of its own reaches (the read is then the end
// of input), or when the interrupt handling is not installed.
void await_console_ending();

// Calls `attempt` until it succeeds (true) or fails with an error other than
// a sharing violation or access denied, for about two seconds at most: a
// virus scanner or a sync client holds a new file open for a moment. The
// last error is that of the last attempt.
bool retry_while_held(const std::function<bool()>& attempt);

}  // namespace tidlist::windows

#endif  // TIDLIST_PLATFORM_WINDOWS_SUPPORT_H_
