// The player on Windows: shows the animation appended to its own program file, or the
// animation file named as its one argument (a program file or a bare stream).

#include <windows.h>
// Needs what windows.h declares.
#include <shellapi.h>

#include <new>
#include <string>
#include <system_error>

#include "player/windows/TBaseAnimateForm.h"

namespace {

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

// The file could not be read or holds no animation that plays, or memory ran out for the first
// frame: the message names the file and the cause.
int ShowFatalError(const std::wstring& program, const std::wstring& cause) {
  const std::wstring text = program + L": " + cause;
  MessageBoxW(nullptr, text.c_str(), L"Tarvomi", MB_OK | MB_ICONERROR);
  return 1;
}

// The cause as the system words it; errors of the program's own categories (a file that is no
// regular file) in their own words.
std::wstring SystemMessage(std::error_code error) {
  if (error.category() != std::system_category()) {
    const std::string text = error.message();  // ASCII
    return std::wstring(text.begin(), text.end());
  }
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&buffer), 0,
      nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : L"the file cannot be read";
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  return text;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // Files dropped on the program arrive as its arguments; one plays, the first.
  const bool givenFile = argv != nullptr && argc >= 2;
  const int givenFiles = givenFile ? argc - 1 : 0;
  const std::wstring program = givenFile ? std::wstring(argv[1]) : ProgramPath();
  if (argv != nullptr) LocalFree(argv);
  tarvomi::win32::TBaseAnimateForm form;
  try {
    const tarvomi::StartResult started = form.SelfRun(program, givenFile);
    if (started.Outcome == tarvomi::StartResult::Kind::Failed) {
      return ShowFatalError(program, started.Error ? SystemMessage(started.Error)
                                                   : tarvomi::WideFromUtf8(started.Problem));
    }
    if (started.Outcome == tarvomi::StartResult::Kind::Closed) return 0;
    if (!started) {
      return 1;  // the program's own stream did not load: its message was shown
    }
    if (givenFiles > 1) {
      const std::wstring text = tarvomi::WideFromUtf8(std::to_string(givenFiles)) +
                                L" files were given; the player plays one at a time, the first:\n" +
                                program;
      MessageBoxW(form.BaseAnimateForm, text.c_str(), L"Tarvomi", MB_OK | MB_ICONINFORMATION);
    }
    if (!started.Problem.empty()) {
      // Loading ended early: the frames that loaded play while the box tells which (its own
      // message loop runs the play timer).
      const std::wstring text = program + L": " + tarvomi::WideFromUtf8(started.Problem);
      MessageBoxW(form.BaseAnimateForm, text.c_str(), L"Tarvomi", MB_OK | MB_ICONWARNING);
    }
  } catch (const std::system_error& error) {  // reading the file, outside the loading
    return ShowFatalError(program, SystemMessage(error.code()));
  } catch (const std::bad_alloc&) {
    return ShowFatalError(program, L"not enough memory");
  }
  MSG message{};
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
