/*
 * Holds an HTML feedback page of fixed size and its width and height, served from a loopback
 * server in the web-page dialog's GTK test and screenshot tool. Its close and send controls call
 * fb_close, and its cancel button calls jsCommonTipDlg, the page functions the dialog is expected
 * to provide.
 */
#pragma once
// A stand-in for the feedback page, served from a loopback server in the web-page dialog's
// GTK test and its screenshot tool: a fixed-size page that calls the dialog's page functions.
namespace pressa::test {

// These must match the 568 x 622 px set on html and body in the style block; with overflow hidden,
// a dialog sized to the page should come out at exactly this size.
inline constexpr int kTestPageWidth = 568;
inline constexpr int kTestPageHeight = 622;

// The footer is absolutely placed at the bottom of the fixed 622 px body; the send button has no
// inline handler and closes the page through the script at the end.
inline const char* kTestFeedbackPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
  html, body { margin: 0; padding: 0; width: 568px; height: 622px; overflow: hidden;
               font-family: "Noto Sans CJK SC", sans-serif; color: #333; background: #ffffff; }
  header { height: 56px; display: flex; align-items: center; justify-content: space-between;
           padding: 0 20px; border-bottom: 1px solid #eef0f4; }
  header h1 { font-size: 16px; font-weight: 600; margin: 0; }
  #close { width: 24px; height: 24px; border: 0; background: none; font-size: 18px; color: #999; cursor: pointer; }
  main { padding: 20px 24px; }
  label { display: block; font-size: 14px; margin: 14px 0 8px; }
  .kinds { display: flex; gap: 10px; }
  .kinds span { padding: 6px 14px; border: 1px solid #d9d9d9; border-radius: 4px; font-size: 13px; }
  .kinds span.on { border-color: #2f7bff; color: #2f7bff; background: #f0f6ff; }
  textarea, input { box-sizing: border-box; width: 100%; border: 1px solid #d9d9d9; border-radius: 4px;
                    font: 13px "Noto Sans CJK SC", sans-serif; padding: 8px 10px; }
  textarea { height: 180px; resize: none; }
  footer { position: absolute; left: 0; right: 0; bottom: 0; height: 72px; display: flex;
           align-items: center; justify-content: flex-end; gap: 12px; padding: 0 24px;
           border-top: 1px solid #eef0f4; }
  footer button { min-width: 96px; height: 34px; border-radius: 4px; font-size: 14px; }
  #cancel { border: 1px solid #d9d9d9; background: #fff; color: #333; }
  #send { border: 0; background: #2f7bff; color: #fff; }
</style></head>
<body>
  <header><h1>问题反馈</h1><button id="close" onclick="fb_close()">✕</button></header>
  <main>
    <label>问题类型</label>
    <div class="kinds"><span class="on">压缩失败</span><span>画质问题</span><span>功能建议</span><span>其他</span></div>
    <label>问题描述</label>
    <textarea id="text" placeholder="请描述您遇到的问题，我们会尽快处理"></textarea>
    <label>联系方式</label>
    <input placeholder="手机号或邮箱（选填）">
  </main>
  <footer><button id="cancel" onclick="jsCommonTipDlg()">取消</button><button id="send">提交</button></footer>
  <script>
    document.getElementById("send").addEventListener("click", function () { fb_close(); });
  </script>
</body></html>)html";

}  // namespace pressa::test
