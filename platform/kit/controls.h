#pragma once
// The kit's standard elements, one header each: text, link, buttons, images, check boxes,
// radios, progress, slider, tabs, panels with scroll bars, caption and the GIF player.
#include "platform/kit/button.h"
#include "platform/kit/caption.h"
#include "platform/kit/check_box.h"
#include "platform/kit/gif_player.h"
#include "platform/kit/icon_wnd.h"
#include "platform/kit/image_button.h"
#include "platform/kit/image_wnd.h"
#include "platform/kit/link.h"
#include "platform/kit/panel.h"
#include "platform/kit/progress.h"
#include "platform/kit/radio_box.h"
#include "platform/kit/scroll_view.h"
#include "platform/kit/slider_bar.h"
#include "platform/kit/static_text.h"
#include "platform/kit/tab_ctrl.h"
#include "platform/kit/tab_page.h"
