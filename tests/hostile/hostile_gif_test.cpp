// Hostile GIF files through the GIF controller, the way its page runs them: files the probe
// refuses are run too, with the facts their header gives. Every file ends in a GIF that
// gifsicle reads back or a failure with a text and no output; no source changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "modules/gif/gif_controller.h"
#include "tests/hostile/controller_harness.h"
#include "tests/hostile/hostile_support.h"
#include "tests/modules/gif/gif_fixtures.h"

using pressa::mission::FinishState;

namespace {

namespace fs = std::filesystem;
using pressa::test::FileBytes;
using pressa::test::FsPath;
using pressa::test::ItemPtr;

std::string Le16(unsigned v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// A GIF of `frames` 1x1 pictures, each shown for a hundredth of a second, on a canvas of the
// given size, looping for ever: 23 bytes a frame.
std::string TinyFrames(unsigned width, unsigned height, int frames) {
    std::string gif = "GIF89a" + Le16(width) + Le16(height) + std::string("\x80\x00\x00", 3) +
                      std::string("\x00\x00\x00\xFF\xFF\xFF", 6) +
                      std::string("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    // Graphic control (delay 1), the picture at 0,0, then its LZW codes: clear, 0, end.
    const std::string frame = std::string("\x21\xF9\x04\x00\x01\x00\x00\x00", 8) + "\x2C" + Le16(0) + Le16(0) +
                              Le16(1) + Le16(1) + std::string("\x00\x02\x02\x44\x01\x00", 6);
    gif.reserve(gif.size() + frame.size() * static_cast<size_t>(frames) + 1);
    for (int i = 0; i < frames; ++i) gif += frame;
    return gif + ";";
}

struct HostileGifFiles {
    std::map<std::string, fs::path> files;

    bool Make(const pressa::test::TempDir& dir) {
        const std::string many = TinyFrames(1, 1, 100000);
        files["many-frames.gif"] = dir.write("many-frames.gif", many);
        files["huge-canvas.gif"] = dir.write("huge-canvas.gif", TinyFrames(65535, 65535, 1));
        // Cut in the middle of a frame, and inside the screen descriptor.
        files["cut-frames.gif"] = dir.write("cut-frames.gif", many.substr(0, 1000 * 23 + 7));
        files["cut-header.gif"] = dir.write("cut-header.gif", many.substr(0, 9));
        return true;
    }
};

// A GIF that gifsicle reads back.
bool ReadsBack(const fs::path& path) { return pressa::test::RunProgram({"gifsicle", "--info", path.string()}).Ok(); }

class HostileGif : public pressa::test::FileSuite<HostileGifFiles> {
protected:
    void SetUp() override {
        FileSuite::SetUp();
        CGGifOutParam& param = gifs.controller.GetParam();
        param.outdir = pressa::test::WidePath(out.path()) + L"/";
        param.outputType = 1;
        param.pixratio = 50;
    }

    pressa::test::ControllerHarness<CGGifCompressControler> gifs;
};

TEST_F(HostileGif, CutHugeAndEndlessGifsEndReadableOrWithAReason) {
    std::vector<ItemPtr> items;
    std::vector<CPInfoItem*> list;
    std::map<std::string, CPInfoItem*> byName;
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : fixtures->files) {
        before[name] = FileBytes(path);
        ItemPtr item = pressa::test::ProbedItem(path);
        if (!item->infoLoaded) {
            // As its header describes it.
            const auto header = pressa::test::ReadGifHeader(path);
            item = pressa::test::UnprobedItem(path);
            item->width = header.width;
            item->height = header.height;
        }
        item->fileSize = static_cast<int64_t>(fs::file_size(path));
        list.push_back(item.get());
        byName[name] = item.get();
        items.push_back(std::move(item));
    }
    gifs.RunList(list);

    size_t results = 0;
    for (const auto& [name, path] : fixtures->files) {
        SCOPED_TRACE(name);
        CPInfoItem* item = byName[name];
        std::lock_guard<std::mutex> lock(item->lock);
        EXPECT_NE(item->finishState, FinishState::Cancelled);
        if (item->finishState == FinishState::Succeeded) {
            ++results;
            EXPECT_TRUE(ReadsBack(FsPath(item->outputPath)));
        } else {
            EXPECT_FALSE(item->errorText.empty()) << "a failure without a reason";
            EXPECT_TRUE(item->outputPath.empty());
        }
        EXPECT_EQ(FileBytes(path), before[name]) << "the source changed";
    }
    EXPECT_EQ(pressa::test::FilesBelow(out.path()).size(), results);
    // A file cut between its frames is damaged, whatever gifsicle made of the frames before.
    EXPECT_EQ(byName["cut-frames.gif"]->errorText, L"GIF文件已损坏，无法完整读取");
    // Many frames are many frames: the loop is compressed.
    EXPECT_EQ(byName["many-frames.gif"]->finishState, FinishState::Succeeded);
}

}  // namespace
