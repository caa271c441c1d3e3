#pragma once
// The application's own window-message numbers and WM_COPYDATA identifiers. The numbers are
// fixed: a later instance of the program sends CDS_FORWARD_ARGUMENTS to the running one.

#include "platform/kit/message.h"

inline constexpr UINT WM_SHOW_MASK = WM_USER + 11;
inline constexpr UINT WM_HIDE_MASK = WM_USER + 12;
inline constexpr UINT WM_MISSION_FINISHED = WM_USER + 21;
inline constexpr UINT WM_AUDIO_INFO_RESULT = WM_USER + 103;
inline constexpr UINT WM_REFRESH_PROGRESS = WM_USER + 109;
inline constexpr UINT WM_STOP_FINISHED = WM_USER + 121;
inline constexpr UINT WM_RUN_STARTUP = WM_USER + 130;
inline constexpr UINT WM_WEB_DIALOG_END = WM_USER + 133;
inline constexpr UINT WM_WEB_LOAD_STATE = WM_USER + 134;
inline constexpr UINT WM_STARTUP_DONE = WM_USER + 141;
inline constexpr UINT WM_QUERY_FRAME_MARGINS = WM_USER + 151;
inline constexpr UINT WM_IMG_CONVERT_RESULT = WM_USER + 203;
inline constexpr UINT WM_OUTDIR_CHANGED = WM_USER + 208;
inline constexpr UINT WM_BROWSE_OUTDIR = WM_USER + 209;
inline constexpr UINT WM_LOAD_FILES = WM_USER + 310;
inline constexpr UINT WM_IMPORT_FAILURES = WM_USER + 311;
inline constexpr UINT WM_FILE_ADDED = WM_USER + 312;
inline constexpr UINT WM_RUN_PENDING_COMMAND = WM_USER + 321;
inline constexpr UINT WM_TASKPOOL_IDLE = WM_USER + 932;
inline constexpr UINT WM_TASKPOOL_EMPTY = WM_USER + 933;
inline constexpr UINT WM_AUDIO_TASK_STARTED = WM_USER + 1029;
inline constexpr UINT WM_AUDIO_TASK_FINISHED = WM_USER + 1030;
inline constexpr UINT WM_ASYNC_IMAGE_READY = WM_USER + 10001;

// WM_COPYDATA identifier of a later instance's command line (consecutive NUL-terminated
// UTF-16LE strings).
inline constexpr unsigned long CDS_FORWARD_ARGUMENTS = 0x720;
