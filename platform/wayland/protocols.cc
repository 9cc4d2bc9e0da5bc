// The scanner's marshalling tables, compiled as C++. Each header comes first: its extern
// declarations give the interface tables the external linkage that C gives them by default.
#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.h"
#include "platform/wayland/protocols/virtual-pointer-unstable-v1.h"
#include "platform/wayland/protocols/xdg-output-unstable-v1.h"
#include "platform/wayland/protocols/xdg-shell.h"

#include "platform/wayland/protocols/virtual-keyboard-unstable-v1.c"
#include "platform/wayland/protocols/virtual-pointer-unstable-v1.c"
#include "platform/wayland/protocols/xdg-output-unstable-v1.c"
#include "platform/wayland/protocols/xdg-shell.c"
