// Menu accelerators as pages write them ("CmdOrCtrl+Shift+Q") turned into GTK's form
// ("<Control><Shift>q"). Pure; any thread.
//
// Modifiers (any case): CmdOrCtrl, CommandOrControl, CmdOrControl, CommandOrCtrl, Ctrl,
// Control -> <Control>; Shift -> <Shift>; Alt, Option -> <Alt>; Super, Cmd, Command, Meta
// -> <Super>. The key comes last: a letter or digit, "KeyA"/"Digit1" forms, F1..F24, named
// keys (Enter, Space, Tab, Escape, Backspace, Delete, Insert, Home, End, PageUp, PageDown,
// Up, Down, Left, Right and their "Arrow" forms, Plus, Minus) or one punctuation character.
#pragma once

#include <string>
#include <string_view>

#include "shell/base/error.hpp"

namespace shell::page_api {

Result<std::string> gtk_accelerator(std::string_view accelerator);

}  // namespace shell::page_api
