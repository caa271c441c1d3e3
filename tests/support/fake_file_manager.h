#pragma once
// A private D-Bus session bus for tests (a dbus-daemon of its own, without service
// activation), optionally with a stand-in for the desktop's file manager on it
// (org.freedesktop.FileManager1) that records what it was asked to show. While the object
// lives, DBUS_SESSION_BUS_ADDRESS names the private bus.
#include <memory>
#include <string>
#include <vector>

namespace pressa::test {

class FakeFileManagerBus {
public:
    enum class FileManager {
        None,     // the bus alone: nobody owns the name
        Answers,  // ShowItems is recorded and answered
        Silent,   // ShowItems is recorded and never answered
    };

    explicit FakeFileManagerBus(FileManager fileManager = FileManager::Answers);
    ~FakeFileManagerBus();
    FakeFileManagerBus(const FakeFileManagerBus&) = delete;
    FakeFileManagerBus& operator=(const FakeFileManagerBus&) = delete;

    // False (after saying why on stderr) when the bus or the file manager did not come up.
    bool ok() const;
    const std::string& address() const;
    // The URIs of each ShowItems call received so far, in order.
    std::vector<std::vector<std::string>> ShowItemsCalls() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace pressa::test
