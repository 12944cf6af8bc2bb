#pragma once

// How every window treats the keyboard. Moving between controls and the pause box's arrows
// come first; then the key-down reaches the player's handler of the window or of the pause
// box, which stops playback on Escape and consumes every key-down it receives. A consumed
// key-down has no default processing: no cursor move or Delete in the pause box and no system
// combination such as Alt+F4 (the title bar's close button still closes). What a key types
// still edits the pause box: characters reach it as characters, not as key-downs.

namespace tarvomi {

// The keys the player tells apart. Character and Clipboard are told apart only where the window
// system delivers no characters of their own (Qt, the browser): a key that types a character or
// erases the one before the caret (Backspace), and the keys of copy, cut, paste and undo.
enum class PlayerKey { Escape, Tab, BackTab, Up, Down, Character, Clipboard, Other };

// Where a key-down arrives: at the window itself (no control has the focus) or at the pause
// box.
enum class KeyTarget { Window, PauseBox };

// What the window does with a key-down.
enum class KeyAction {
  FocusNext,      // the focus moves to the next control that takes it; from the window itself:
                  // to the first
  FocusPrevious,  // the same backwards
  PauseUp,        // the pause box's arrows step the pause by their increment
  PauseDown,
  Stop,     // the Stop action of the play bar; then consumed
  Edit,     // the pause box takes the key as any text box does (what it types edits the box)
  Consume,  // nothing more happens
};

constexpr KeyAction KeyDownAction(KeyTarget target, PlayerKey key) {
  switch (key) {
    case PlayerKey::Tab:
      return KeyAction::FocusNext;
    case PlayerKey::BackTab:
      return KeyAction::FocusPrevious;
    case PlayerKey::Up:
      return target == KeyTarget::PauseBox ? KeyAction::PauseUp : KeyAction::Consume;
    case PlayerKey::Down:
      return target == KeyTarget::PauseBox ? KeyAction::PauseDown : KeyAction::Consume;
    case PlayerKey::Escape:
      return KeyAction::Stop;
    case PlayerKey::Character:
    case PlayerKey::Clipboard:
      return target == KeyTarget::PauseBox ? KeyAction::Edit : KeyAction::Consume;
    case PlayerKey::Other:
      break;
  }
  return KeyAction::Consume;
}

// Characters typed while the window itself has the focus: Escape (character 27) stops, every
// character is consumed. Characters typed into the pause box edit it.
constexpr bool CharacterStops(char32_t character) {
  return character == 27;
}

}  // namespace tarvomi
