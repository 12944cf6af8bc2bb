/*
 * Runs the system's save dialog modally and returns the chosen name and file type, or nothing. The
 * request's UTF-8 texts are widened into locals that outlive the call, and the hook reaches the
 * caller's function through the dialog's custom data.
 */
#include "player/windows/SaveDialog.h"

#include <commdlg.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/ExportNaming.h"
#include "base/NativePath.h"

namespace tarvomi::win32 {
namespace {

UINT_PTR CALLBACK DialogHook(HWND, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_NOTIFY) {
    const auto* notice = reinterpret_cast<const OFNOTIFYW*>(lParam);
    if (notice->hdr.code == CDN_TYPECHANGE) {
      const auto& typeChanged =
          *reinterpret_cast<const std::function<void(int)>*>(notice->lpOFN->lCustData);
      typeChanged(static_cast<int>(notice->lpOFN->nFilterIndex));
    }
  }
  // Zero leaves the message to the dialog's own handling.
  return 0;
}

}  // namespace

std::optional<SaveDialogResult> RunSaveDialog(HWND owner, const SaveDialogRequest& request,
                                              const std::function<void(int)>& typeChanged) {
  // Name and pattern pairs, each text ended by a null; the null that c_str() adds ends the list.
  std::wstring filters;
  for (int i = 0; i < 2; ++i) {
    filters += WideFromUtf8(kExportFilterNames[i]);
    filters.push_back(L'\0');
    filters += WideFromUtf8(kExportFilterPatterns[i]);
    filters.push_back(L'\0');
  }
  std::vector<wchar_t> name(32768, L'\0');
  const std::wstring initialName = WideFromUtf8(request.InitialName);
  // At most 32767 characters are copied, so the buffer keeps its terminating null.
  std::copy_n(initialName.begin(), std::min(initialName.size(), name.size() - 1), name.begin());
  const std::wstring folder = WideFromUtf8(request.InitialFolder);
  const std::wstring extension = WideFromUtf8(request.DefaultExtension);
  const std::wstring title = WideFromUtf8(request.Title);

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = static_cast<DWORD>(request.FilterIndex);
  dialog.lpstrFile = name.data();
  dialog.nMaxFile = static_cast<DWORD>(name.size());
  dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
  dialog.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY |
                 OFN_NOCHANGEDIR | OFN_ENABLEHOOK | OFN_ENABLESIZING;
  dialog.lpfnHook = &DialogHook;
  // A pointer to the caller's function, valid because GetSaveFileNameW returns before typeChanged
  // goes out of scope.
  dialog.lCustData = reinterpret_cast<LPARAM>(&typeChanged);
  // False for a cancelled dialog and for one that failed; both give an empty result.
  if (!GetSaveFileNameW(&dialog)) {
    return std::nullopt;
  }
  SaveDialogResult result;
  result.FileName = Utf8FromWide(name.data());
  result.FilterIndex = static_cast<int>(dialog.nFilterIndex);
  return result;
}

}  // namespace tarvomi::win32
