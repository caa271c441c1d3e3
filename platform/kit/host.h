#pragma once
// Host windows and dialogs with their message-map macros, for code that builds windows on the
// kit.
#include "platform/kit/app.h"
#include "platform/kit/host_attr.h"
#include "platform/kit/host_dialog.h"
#include "platform/kit/host_wnd.h"
#include "platform/kit/msg_map.h"
