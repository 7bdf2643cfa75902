// Recording stand-ins of the editor's other objects (see standin.cc for the
// EDITOR_STANDIN settings that choose their results).
#pragma once

#include <string>

#include "editor/common.h"

// Screen flags by name, "ex|status-cnt", or "none".
std::string editor_standin_flags(unsigned long flags);
