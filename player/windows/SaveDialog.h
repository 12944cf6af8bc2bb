#pragma once

// The system's save dialog for the image series: the name, the folder and the file type, with
// the type's changes reported while the dialog is open (CDN_TYPECHANGE).

#include <windows.h>

#include <functional>
#include <optional>

#include "playback/PlayerWindow.h"

namespace tarvomi::win32 {

std::optional<SaveDialogResult> RunSaveDialog(HWND owner, const SaveDialogRequest& request,
                                              const std::function<void(int)>& typeChanged);

}  // namespace tarvomi::win32
