// The player window's keyboard on Windows: virtual keys read as the keys the core tells apart,
// the actions the core decides carried out, and the pause box's own keys.

#include "player/windows/TBaseAnimateForm.h"
// Needs what windows.h declares.
#include <commctrl.h>

namespace tarvomi::win32 {

PlayerKey TBaseAnimateForm::KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_ESCAPE:
      return PlayerKey::Escape;
    case VK_TAB:
      return GetKeyState(VK_SHIFT) < 0 ? PlayerKey::BackTab : PlayerKey::Tab;
    case VK_UP:
      return PlayerKey::Up;
    case VK_DOWN:
      return PlayerKey::Down;
    default:
      return PlayerKey::Other;
  }
}

void TBaseAnimateForm::CarryOut(KeyAction action) {
  switch (action) {
    case KeyAction::FocusNext:
    case KeyAction::FocusPrevious:
      // The one control that takes the focus; its text selected, as moving with Tab leaves it.
      SetFocus(FramePause);
      SendMessageW(FramePause, EM_SETSEL, 0, -1);
      break;
    case KeyAction::PauseUp:  // taken by the up-down's arrow keys before the pause box's handler
    case KeyAction::PauseDown:
    case KeyAction::Edit:  // never: the system delivers what a key types as characters
    case KeyAction::Stop:
    case KeyAction::Consume:
      break;
  }
}

// The pause box's keys (see KeyPolicy): what a key types (characters, Backspace, the
// clipboard's control characters) still edits the box.
LRESULT CALLBACK TBaseAnimateForm::PauseProc(HWND window, UINT message, WPARAM wParam,
                                             LPARAM lParam, UINT_PTR, DWORD_PTR data) {
  auto* form = reinterpret_cast<TBaseAnimateForm*>(data);
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      // The up-down's arrow keys were taken before.
      form->CarryOut(form->Controller.FramePauseKeyDown(KeyOf(wParam)));
      return 0;
    case WM_CHAR:
      if (wParam == VK_ESCAPE || wParam == VK_TAB) return 0;
      break;
    case WM_NCDESTROY:
      RemoveWindowSubclass(window, &TBaseAnimateForm::PauseProc, 1);
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace tarvomi::win32
