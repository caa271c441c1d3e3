// The Office list between the loader thread, which adds packages, the mission worker, which
// runs the rows started meanwhile, and the interface thread, which reads every row as the page
// does, starts rows and takes some out again (a row whose mission still holds its record waits
// for the worker). No window is built: the adapter's and the records' locking is what is
// checked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "modules/mission/page/page_message_sink.h"
#include "modules/office/office_compress_controller.h"
#include "modules/office/page/office_adapter.h"
#include "services/text.h"
#include "tests/modules/office/office_fixtures.h"
#include "tests/support/temp_dir.h"

namespace pressa::test {
namespace {

using RunPhase = CDocInfoItem::RunPhase;

TEST(OfficeAdapterThreads, PackagesAddedWhileRowsRunAndTheListIsReadStartedAndThinned) {
    TempDir files("pressa-office-adapter-mt");
    // A drawing the compressor leaves as it is: no picture library runs threads of its own here.
    const MediaFiles photo{{"chart.emf", RandomBytes(3000)}};
    std::vector<std::filesystem::path> packages;
    for (int i = 0; i < 4; ++i) {
        packages.push_back(files / ("文档_" + std::to_string(i) + ".docx"));
        MakeOfficePackage(packages.back(), "word", photo);
    }
    pressa::mission::CPageMessageSink sink(nullptr);
    COfficeCompressController controller(&sink);
    controller.docType_ = 1;
    controller.param_.outputType = 0;  // beside the sources
    auto* adapter = new CPOfficeAdapter({nullptr, nullptr, nullptr, nullptr, nullptr}, &controller);

    std::atomic<bool> done{false};
    std::atomic<int> added{0};
    std::thread loader([&] {
        for (int round = 0; round < 3; ++round)
            for (const auto& p : packages) {
                int32_t code = 0;
                std::wstring text;
                if (adapter->AddFile(Utf8ToWString(p.string()), code, text)) ++added;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        done = true;
    });
    int removed = 0;
    while (!done.load()) {
        for (CDocInfoItem* item : adapter->GetItems()) {
            pressa::mission::MissionPageTraits<CDocInfoItem>::ProgressOf(*item);
            pressa::mission::MissionPageTraits<CDocInfoItem>::ResultOf(*item);
            if (item->runPhase.load() == RunPhase::NotStarted) controller.Start(item, RunPhase::NotStarted);
        }
        if (adapter->getCount() > 2) {
            adapter->RemoveItem(0);
            ++removed;
        }
        adapter->SweepRemovals();
        std::this_thread::yield();
    }
    loader.join();
    controller.manager_.StopAll();
    while (controller.manager_.GetRunningCount() != 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    adapter->SweepRemovals();
    EXPECT_GE(added.load(), static_cast<int>(packages.size()));
    EXPECT_LE(adapter->getCount(), added.load());
    adapter->ReleaseAll();
    adapter->Release();
    sink.Disconnect();
}

}  // namespace
}  // namespace pressa::test
