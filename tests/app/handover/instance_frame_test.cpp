// What one connection of the single-instance channel carries: command-line frames in any
// split, request records, the copy-data record, and the pending command they end up in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/handover/copy_data_args.h"
#include "app/handover/instance_channel.h"
#include "app/handover/instance_connection_reader.h"
#include "app/handover/instance_frame.h"
#include "app/handover/pending_command.h"
#include "app/handover/selection_list_file.h"
#include "services/app_messages.h"
#include "services/text.h"
#include "tests/support/temp_dir.h"

using pressa::services::WStringToUtf16le;

using pressa::app::InstanceConnectionReader;
using pressa::app::InstanceFrameParser;

namespace {

// Gives the UTF-16LE bytes of text, the form a frame travels in, so that cuts can fall inside a
// code unit.
std::string Units(const std::wstring& text) { return WStringToUtf16le(text); }

// What one parser gave for a stream: every payload in order, the status of the last Feed and the
// bytes it still holds at the end.
struct Parsed {
    std::vector<std::wstring> payloads;
    InstanceFrameParser::Status status = InstanceFrameParser::Status::Ok;
    size_t buffered = 0;
};

// Feeds the stream cut at the given offsets.
Parsed FeedSplit(const std::string& stream, const std::vector<size_t>& cuts, size_t maxUnits) {
    // A new parser for each call, so no state carries over between cases or splits.
    InstanceFrameParser parser(maxUnits);
    Parsed out;
    size_t from = 0;
    // cuts must rise and stay below the stream size. Appending the size makes the last piece run
    // to the end, so an empty cuts list feeds the whole stream at once. Example: a 10-byte stream
    // with cuts {3} is fed as [0,3) and then [3,10).
    std::vector<size_t> ends = cuts;
    ends.push_back(stream.size());
    for (size_t to : ends) {
        // Only the last Feed's status is kept. The oversized test shows that a refused parser
        // keeps answering Oversized, so the last status still reports a refusal made earlier.
        out.status = parser.Feed(std::string_view(stream).substr(from, to - from), out.payloads);
        from = to;
    }
    out.buffered = parser.Buffered();
    return out;
}

// A named byte stream and the payloads it must give, whatever way it is split.
struct FrameCase {
    const char* name;
    std::string stream;
    std::vector<std::wstring> payloads;
};

std::vector<FrameCase> FrameCases() {
    // The cases put markers in each position. Text before a start marker is skipped, an end marker
    // with no start is ignored, an unfinished frame gives nothing, and frames may abut. Newlines,
    // empty lines and surrogate pairs inside a payload pass through as they are.
    return {
        {"one frame", Units(L"//||compressword\nAbC123||//"), {L"compressword\nAbC123"}},
        {"text before the start marker", Units(L"junk//||a\nb||//"), {L"a\nb"}},
        {"end marker without start", Units(L"xx||//yy//||k\nl||//"), {L"k\nl"}},
        {"no end marker yet", Units(L"//||compressword\nAbC"), {}},
        {"markers missing", Units(L"compressword\nAbC"), {}},
        {"two frames in a row", Units(L"//||a||////||b\nc||//"), {L"a", L"b\nc"}},
        {"empty payload", Units(L"//||||//"), {L""}},
        {"surrogate pair", Units(L"//||\U0001F600 图||//"), {L"\U0001F600 图"}},
        {"empty arguments kept", Units(L"//||a\n\nb\n||//"), {L"a\n\nb\n"}},
        // A file name that is not UTF-8 ("测试" in GBK) keeps its bytes through the frame.
        {"name bytes",
         Units(L"//||" + PathFromOs("/d/\xb2\xe2\xca\xd4.jpg") + L"||//"),
         {PathFromOs("/d/\xb2\xe2\xca\xd4.jpg")}},
    };
}

// Each case is fed whole, then one byte per call, then cut once at every inner byte, so an n-byte
// stream gets n-1 single-cut runs. Cuts inside a code unit or a marker must not change the
// payloads.
TEST(InstanceFrame, EveryCaseGivesTheSamePayloadsWholeByteByByteAndInEveryTwoWaySplit) {
    for (const FrameCase& c : FrameCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedSplit(c.stream, {}, 1024).payloads, c.payloads);
        std::vector<size_t> bytes;
        for (size_t i = 1; i < c.stream.size(); ++i) bytes.push_back(i);
        EXPECT_EQ(FeedSplit(c.stream, bytes, 1024).payloads, c.payloads);
        for (size_t cut = 1; cut < c.stream.size(); ++cut)
            ASSERT_EQ(FeedSplit(c.stream, {cut}, 1024).payloads, c.payloads) << "cut at byte " << cut;
    }
}

TEST(InstanceFrame, AnOddTrailingByteWaitsForTheNextSegment) {
    // The frame's first segment ends in the middle of a code unit of the payload.
    const std::string stream = Units(L"//||compressimage\nQ7||//");
    InstanceFrameParser parser;
    std::vector<std::wstring> payloads;
    // The 13 bytes are the 8 of the start marker, the whole units c and o, and the first byte of
    // m. No frame is complete, so nothing comes out and the status stays Ok.
    EXPECT_EQ(parser.Feed(stream.substr(0, 13), payloads), InstanceFrameParser::Status::Ok);
    EXPECT_TRUE(payloads.empty());
    // The rest supplies the missing byte of m and the end marker. A Buffered of 0 shows that
    // nothing is held after a finished frame.
    parser.Feed(stream.substr(13), payloads);
    EXPECT_EQ(payloads, std::vector<std::wstring>{L"compressimage\nQ7"});
    EXPECT_EQ(parser.Buffered(), 0u);
}

TEST(InstanceFrame, TextOutsideFramesIsNotKept) {
    // Megabytes without a start marker cost nothing and do not count against the limit.
    InstanceFrameParser parser(64);
    std::vector<std::wstring> payloads;
    // 10000 x characters, a stray end marker and 10000 slashes. None of it starts a frame, so the
    // limit of 64 units is never reached.
    const std::string junk = Units(std::wstring(10000, L'x') + L"||//" + std::wstring(10000, L'/'));
    EXPECT_EQ(parser.Feed(junk, payloads), InstanceFrameParser::Status::Ok);
    EXPECT_LE(parser.Buffered(), 3u);
    // This feed begins with /||, which only forms the start marker //|| together with a slash held
    // back from the junk. So the parser must keep the last slash while dropping everything else.
    EXPECT_EQ(parser.Feed(Units(L"/||a||//"), payloads), InstanceFrameParser::Status::Ok);
    EXPECT_EQ(payloads, std::vector<std::wstring>{L"a"});
}

TEST(InstanceFrame, AFrameLongerThanTheLimitIsRefusedHoweverItIsSplit) {
    constexpr size_t kMax = 64;
    // 8 marker units + payload: exactly the limit, and one unit more.
    const std::string fits = Units(L"//||" + std::wstring(kMax - 8, L'p') + L"||//");
    const std::string over = Units(L"//||" + std::wstring(kMax - 7, L'p') + L"||//");
    std::vector<size_t> bytes;
    for (size_t i = 1; i < over.size(); ++i) bytes.push_back(i);

    // fits is 4 + 56 + 4 = 64 units and gives one payload. over is 4 + 57 + 4 = 65 units and is
    // refused whole, byte by byte and at every single cut.
    EXPECT_EQ(FeedSplit(fits, {}, kMax).status, InstanceFrameParser::Status::Ok);
    EXPECT_EQ(FeedSplit(fits, {}, kMax).payloads.size(), 1u);
    EXPECT_EQ(FeedSplit(over, {}, kMax).status, InstanceFrameParser::Status::Oversized);
    EXPECT_EQ(FeedSplit(over, bytes, kMax).status, InstanceFrameParser::Status::Oversized);
    for (size_t cut = 1; cut < over.size(); ++cut)
        ASSERT_EQ(FeedSplit(over, {cut}, kMax).status, InstanceFrameParser::Status::Oversized) << cut;
    // A frame without an end that has grown past the limit is refused before it ends.
    EXPECT_EQ(FeedSplit(Units(L"//||" + std::wstring(kMax, L'p')), {}, kMax).status,
              InstanceFrameParser::Status::Oversized);

    // Frames before the oversized one still count; nothing is taken after it.
    InstanceFrameParser parser(kMax);
    std::vector<std::wstring> payloads;
    // In the same Feed, the frame before the oversized one still comes out before the refusal.
    EXPECT_EQ(parser.Feed(Units(L"//||first||//") + over, payloads), InstanceFrameParser::Status::Oversized);
    // After Oversized the parser takes nothing more: a later well-formed frame gets Oversized
    // again and adds no payload.
    EXPECT_EQ(parser.Feed(Units(L"//||later||//"), payloads), InstanceFrameParser::Status::Oversized);
    EXPECT_EQ(payloads, std::vector<std::wstring>{L"first"});
}

// Property check on streams built from random marker pieces, stray slashes and bars, newlines and
// a character outside the BMP. Each stream is fed whole and again cut at random inner bytes, each
// byte with a one-in-three chance.
TEST(InstanceFrame, RandomStreamsInRandomSplitsGiveWhatTheWholeStreamGives) {
    const std::vector<std::wstring> pieces = {L"//||", L"||//", L"/", L"|", L"a", L"\n", L"\U0001F600", L"//", L"||"};
    // A fixed seed gives every run the same 400 streams, so a failure repeats.
    std::mt19937 random(20240611);
    for (int round = 0; round < 400; ++round) {
        std::wstring text;
        const int count = std::uniform_int_distribution<int>(0, 24)(random);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        std::string stream = Units(text);
        // An odd byte count leaves half a code unit at the end, and how it is held must not depend
        // on the split.
        if (random() % 4 == 0) stream += 'z';  // a dangling odd byte
        // Limits run from 8 to 31 units. The two markers alone take 8, so many frames here exceed
        // the limit and the Oversized path is exercised too.
        const size_t maxUnits = 8 + random() % 24;
        const Parsed whole = FeedSplit(stream, {}, maxUnits);
        std::vector<size_t> cuts;
        for (size_t i = 1; i < stream.size(); ++i)
            if (random() % 3 == 0) cuts.push_back(i);
        const Parsed split = FeedSplit(stream, cuts, maxUnits);
        ASSERT_EQ(split.status, whole.status) << WStringToUtf8(text);
        ASSERT_EQ(split.payloads, whole.payloads) << WStringToUtf8(text);
        // Buffered is compared only when the status is Ok. For a refused stream, only the status
        // and the payloads must match.
        if (whole.status == InstanceFrameParser::Status::Ok) {
            ASSERT_EQ(split.buffered, whole.buffered);
        }
    }
}

TEST(InstanceFrame, BuildsTheFrameAsUtf16leWithLfBetweenArguments) {
    const std::string frame = pressa::app::BuildInstanceFrame({L"compressword", L"AbC1"});
    EXPECT_EQ(frame, Units(L"//||compressword\nAbC1||//"));
    // The first 8 bytes are the start marker, each ASCII character followed by a zero byte, as
    // little-endian UTF-16 lays them out.
    EXPECT_EQ(frame.substr(0, 8), std::string("/\0/\0|\0|\0", 8));
    std::vector<std::wstring> payloads;
    InstanceFrameParser().Feed(frame, payloads);
    ASSERT_EQ(payloads.size(), 1u);
    // SplitFrameArguments cuts the payload at each LF. A payload without one is a single argument.
    EXPECT_EQ(pressa::app::SplitFrameArguments(payloads[0]), (std::vector<std::wstring>{L"compressword", L"AbC1"}));
    EXPECT_EQ(pressa::app::SplitFrameArguments(L"only"), std::vector<std::wstring>{L"only"});
}

// ---- a connection: frames or one request ----------------------------------------------------

InstanceConnectionReader::Status FeedBytes(InstanceConnectionReader& reader, const std::string& bytes, bool oneByOne,
                                           std::vector<std::wstring>& payloads) {
    // Feeds all bytes in one call, or one byte per call. In the byte-by-byte mode it stops at the
    // first status other than Open, so the status that ended the connection is the one returned.
    auto status = InstanceConnectionReader::Status::Open;
    if (!oneByOne) return reader.Feed(bytes, payloads);
    for (char c : bytes) {
        status = reader.Feed(std::string_view(&c, 1), payloads);
        if (status != InstanceConnectionReader::Status::Open) break;
    }
    return status;
}

TEST(InstanceConnection, TellsRequestsFromFramesByTheirFirstBytes) {
    using pressa::app::BuildChannelRequest;
    using pressa::app::ChannelRequest;
    using Status = InstanceConnectionReader::Status;
    // A copy-data record for two arguments, wrapped below in a CopyData request with dwData 0x720.
    const std::string record = pressa::app::BuildCopyDataArguments({L"compressgif", L"Zz9"});
    for (bool oneByOne : {false, true}) {
        SCOPED_TRACE(oneByOne ? "byte by byte" : "whole");
        {
            InstanceConnectionReader reader;
            std::vector<std::wstring> payloads;
            EXPECT_EQ(
                FeedBytes(reader, BuildChannelRequest(ChannelRequest::CopyData, 0x720, record), oneByOne, payloads),
                Status::RequestReady);
            // A request hands over its record through GetRequest, never as a frame payload.
            EXPECT_TRUE(payloads.empty());
            EXPECT_EQ(reader.GetRequest().kind, ChannelRequest::CopyData);
            EXPECT_EQ(reader.GetRequest().dwData, 0x720u);
            EXPECT_EQ(reader.GetRequest().data, record);
        }
        {
            InstanceConnectionReader reader;
            std::vector<std::wstring> payloads;
            EXPECT_EQ(FeedBytes(reader, BuildChannelRequest(ChannelRequest::Activate, 0, {}), oneByOne, payloads),
                      Status::RequestReady);
            EXPECT_EQ(reader.GetRequest().kind, ChannelRequest::Activate);
        }
        {
            // Frames, also when their first bytes look like the start of a request.
            InstanceConnectionReader reader;
            std::vector<std::wstring> payloads;
            // The two bytes in front turn out not to be a request. The reader stays Open, treats
            // the connection as frames and skips those bytes like other text before a start
            // marker.
            EXPECT_EQ(FeedBytes(reader, std::string("\x7fP") + Units(L"//||a\nb||//"), oneByOne, payloads),
                      Status::Open);
            EXPECT_EQ(payloads, std::vector<std::wstring>{L"a\nb"});
        }
    }
}

TEST(InstanceConnection, DropsMalformedRequests) {
    using Status = InstanceConnectionReader::Status;
    std::string tooBig = pressa::app::BuildChannelRequest(pressa::app::ChannelRequest::CopyData, 0x720, "");
    const uint32_t size = pressa::app::kMaxRequestData + 1;
    // Writes kMaxRequestData + 1 little-endian into bytes 12 to 15, where this request records its
    // data size, so the declared size is one byte over the maximum.
    for (int i = 0; i < 4; ++i) tooBig[12 + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    std::string unknown = pressa::app::BuildChannelRequest(pressa::app::ChannelRequest::Activate, 0, "");
    // Byte 4 holds the request kind, and 9 is written there as a kind the reader does not take.
    unknown[4] = 9;
    // A complete request followed by bytes that belong to nothing.
    const std::string trailing =
        pressa::app::BuildChannelRequest(pressa::app::ChannelRequest::Activate, 0, "") + "more";
    for (const std::string& bytes : {tooBig, unknown, trailing}) {
        InstanceConnectionReader reader;
        std::vector<std::wstring> payloads;
        EXPECT_EQ(reader.Feed(bytes, payloads), Status::Drop);
        // A dropped reader stays dropped: even one more byte gives Drop again.
        EXPECT_EQ(reader.Feed("x", payloads), Status::Drop);
    }
}

// ---- the copy-data record -------------------------------------------------------------------

COPYDATASTRUCT Record(ULONG_PTR id, std::string& bytes, size_t count) {
    // lpData points into bytes, so bytes must outlive the record. count may be smaller than bytes,
    // which leaves readable data past cbData that the reader must not use.
    COPYDATASTRUCT data;
    data.dwData = id;
    data.cbData = static_cast<DWORD>(count);
    data.lpData = bytes.data();
    return data;
}

TEST(CopyDataArguments, ReadsZeroTerminatedStringsNeverBeyondCbData) {
    using pressa::app::ReadCopyDataArguments;
    std::string built = pressa::app::BuildCopyDataArguments({L"compressimage", L"Ab1"});
    // Each string is its units plus a zero unit, two bytes each: 2 * (13 + 1 + 3 + 1) = 36 bytes.
    EXPECT_EQ(built.size(), 2u * (13 + 1 + 3 + 1));
    EXPECT_EQ(ReadCopyDataArguments(Record(0x720, built, built.size())),
              (std::vector<std::wstring>{L"compressimage", L"Ab1"}));

    struct Case {
        const char* name;
        std::wstring units;  // written with its own zeros
        size_t cbData;       // SIZE_MAX: all of it
        std::vector<std::wstring> strings;
    };
    // Worked numbers: cbData 10 is five units (a, b, c, the zero and d), so the second string is
    // cut to d. cbData 11 gives the same five units, because the trailing half unit is ignored. An
    // empty string ends the list, so b after two zeros is never read.
    const std::vector<Case> cases = {
        {"last string without its zero", std::wstring(L"abc\0de", 6), SIZE_MAX, {L"abc", L"de"}},
        {"cbData ends inside a string", std::wstring(L"abc\0def\0", 8), 10, {L"abc", L"d"}},
        {"odd cbData", std::wstring(L"abc\0de\0", 7), 11, {L"abc", L"d"}},
        {"an empty string ends the list", std::wstring(L"a\0\0b\0", 5), SIZE_MAX, {L"a"}},
        {"nothing", L"", SIZE_MAX, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // 16 X bytes after the data stand for readable memory beyond cbData, so reading too far
        // would show up as extra text.
        std::string bytes = Units(c.units) + std::string(16, 'X');  // readable bytes beyond cbData
        // SIZE_MAX means the whole text, two bytes per unit. Any other value is used as the byte
        // count directly.
        const size_t count = c.cbData == SIZE_MAX ? c.units.size() * 2 : c.cbData;
        EXPECT_EQ(ReadCopyDataArguments(Record(0x720, bytes, count)), c.strings);
    }
    COPYDATASTRUCT none;
    none.cbData = 40;
    EXPECT_TRUE(ReadCopyDataArguments(none).empty());
}

TEST(CopyDataArguments, OnlyForwardedArgumentsAreTakenAndFewerThanTwoAddNothing) {
    using Args = std::vector<std::wstring>;
    pressa::app::PendingCommand pending;
    pending.StoreStartArguments({L"compressword", L"Old1"});
    std::string two = pressa::app::BuildCopyDataArguments({L"compresspdf", L"New1"});
    std::string one = pressa::app::BuildCopyDataArguments({L"compresspdf"});

    // dwData 0 is not CDS_FORWARD_ARGUMENTS, so the record is refused with false and the queue
    // keeps only the start arguments.
    EXPECT_FALSE(pressa::app::TakeForwardedArguments(Record(0, two, two.size()), pending));
    EXPECT_EQ(pending.Queued(), std::vector<Args>{(Args{L"compressword", L"Old1"})});
    // With the forwarding id, both records are accepted (true), but the one-argument record adds
    // nothing to the queue.
    EXPECT_TRUE(pressa::app::TakeForwardedArguments(Record(CDS_FORWARD_ARGUMENTS, two, two.size()), pending));
    EXPECT_TRUE(pressa::app::TakeForwardedArguments(Record(CDS_FORWARD_ARGUMENTS, one, one.size()), pending));
    EXPECT_EQ(pending.Queued(), (std::vector<Args>{{L"compressword", L"Old1"}, {L"compresspdf", L"New1"}}));
}

// ---- the pending commands -------------------------------------------------------------------

TEST(PendingCommand, EveryCommandWaitsInOrderAndKeepsItsListUntilItIsTaken) {
    namespace fs = std::filesystem;
    using Args = std::vector<std::wstring>;
    // List files named like the second arguments of the commands below, used to check that no list
    // is removed before its command is taken.
    const fs::path folder = pressa::app::SelectionListFolder();
    fs::create_directories(folder);
    const fs::path first = folder / "First1", second = folder / "Second2";
    for (const fs::path& p : {first, second}) std::ofstream(p) << "x";

    pressa::app::PendingCommand pending;
    struct Store {
        // Each row names a store method through a member pointer, with its arguments and whether
        // it should be queued. Rows with fewer than two arguments are expected to be dropped,
        // whichever method stores them.
        void (pressa::app::PendingCommand::*store)(Args);
        Args args;
        bool kept;
    };
    using P = pressa::app::PendingCommand;
    const Store stores[] = {
        {&P::StoreForwarded, {L"compressword", L"First1"}, true},
        {&P::StoreForwarded, {L"compressword"}, false},
        {&P::StoreCopyData, {L"compresspdf", L"Second2"}, true},
        {&P::StoreStartArguments, {L"one"}, false},
        {&P::StoreStartArguments, {L"compressgif", L"Third3", L"extra"}, true},
        {&P::StoreForwarded, {}, false},
    };
    std::vector<Args> expected;
    for (const Store& s : stores) {
        (pending.*s.store)(s.args);
        // Kept rows are expected in the order they were stored, whatever method stored them.
        if (s.kept) expected.push_back(s.args);
    }
    EXPECT_EQ(pending.Queued(), expected);
    EXPECT_TRUE(fs::exists(first) && fs::exists(second)) << "no list goes before its command ran";
    // Take hands commands back oldest first. Once the queue is empty, it gives a value that tests
    // false.
    for (const Args& args : expected) EXPECT_EQ(pending.Take(), args);
    EXPECT_FALSE(pending.Take());
    // Removes the list folder and its files so they do not reach later tests.
    fs::remove_all(folder);
}

}  // namespace
