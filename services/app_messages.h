#pragma once
// The application's own window-message numbers and WM_COPYDATA identifiers. The numbers are
// fixed: a later instance of the program sends CDS_FORWARD_ARGUMENTS to the running one.

inline constexpr unsigned WM_USER_BASE = 0x0400;  // WM_USER

inline constexpr unsigned WM_SHOW_MASK = WM_USER_BASE + 11;
inline constexpr unsigned WM_HIDE_MASK = WM_USER_BASE + 12;
inline constexpr unsigned WM_MISSION_FINISHED = WM_USER_BASE + 21;
inline constexpr unsigned WM_AUDIO_INFO_RESULT = WM_USER_BASE + 103;
inline constexpr unsigned WM_REFRESH_PROGRESS = WM_USER_BASE + 109;
inline constexpr unsigned WM_STOP_FINISHED = WM_USER_BASE + 121;
inline constexpr unsigned WM_RUN_STARTUP = WM_USER_BASE + 130;
inline constexpr unsigned WM_WEB_DIALOG_END = WM_USER_BASE + 133;
inline constexpr unsigned WM_WEB_LOAD_STATE = WM_USER_BASE + 134;
inline constexpr unsigned WM_STARTUP_DONE = WM_USER_BASE + 141;
inline constexpr unsigned WM_QUERY_FRAME_MARGINS = WM_USER_BASE + 151;
inline constexpr unsigned WM_IMG_CONVERT_RESULT = WM_USER_BASE + 203;
inline constexpr unsigned WM_OUTDIR_CHANGED = WM_USER_BASE + 208;
inline constexpr unsigned WM_BROWSE_OUTDIR = WM_USER_BASE + 209;
inline constexpr unsigned WM_LOAD_FILES = WM_USER_BASE + 310;
inline constexpr unsigned WM_IMPORT_FAILURES = WM_USER_BASE + 311;
inline constexpr unsigned WM_FILE_ADDED = WM_USER_BASE + 312;
inline constexpr unsigned WM_RUN_PENDING_COMMAND = WM_USER_BASE + 321;
inline constexpr unsigned WM_TASKPOOL_IDLE = WM_USER_BASE + 932;
inline constexpr unsigned WM_TASKPOOL_EMPTY = WM_USER_BASE + 933;
inline constexpr unsigned WM_AUDIO_TASK_STARTED = WM_USER_BASE + 1029;
inline constexpr unsigned WM_AUDIO_TASK_FINISHED = WM_USER_BASE + 1030;
inline constexpr unsigned WM_ASYNC_IMAGE_READY = WM_USER_BASE + 10001;

// WM_COPYDATA identifier of a later instance's command line (consecutive NUL-terminated
// UTF-16LE strings).
inline constexpr unsigned long CDS_FORWARD_ARGUMENTS = 0x720;
