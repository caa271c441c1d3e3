#pragma once
// FFmpeg's input and output devices, registered once when the engine first opens media. Their
// library is loaded then, not with the program: it brings many libraries of its own that
// plain files never need.
namespace pressa::engine {

void RegisterAvDevices();

}  // namespace pressa::engine
