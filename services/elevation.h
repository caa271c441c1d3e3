#pragma once
// The elevation of a process: on this system, running as root.

// Whether the process runs with the effective user id 0. A process whose status may not be
// read for want of rights counts as elevated; one that does not exist does not.
bool IsProcessElevated(int pid);
