#pragma once
// The box of an action a page refuses while it converts: "正在执行转换操作中！" and
// "请在转换完成后再执行此操作。", title "提示", over the top window of the modal stack.
namespace pressa::ui {

// The buttons of the box: the mission pages confirm with "确认", the image and audio pages with
// "确定"; the audio page offers "取消" beside it where its start is refused.
enum class BusyTipButtons { Confirm, Ok, OkCancel };

// Answers the box's result (SDlgTipChina::kResultOk for the first button).
int ShowBusyTip(BusyTipButtons buttons = BusyTipButtons::Confirm);

}  // namespace pressa::ui
