// engine-convert IN OUT [options]: runs one conversion (or a merge) through the engine
// facade and prints its progress and result. For trying the engine by hand.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/converter.h"
#include "engine/engine_text.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Printed on stderr for too few arguments or an unknown option, after which main exits with 2.
void Usage() {
    std::fprintf(stderr,
                 "usage: engine-convert IN OUT [options]\n"
                 "  --format NAME        output container (FFmpeg muxer name)\n"
                 "  --vcodec NAME        video encoder by name (its codec is used)\n"
                 "  --acodec NAME        audio encoder by name\n"
                 "  --scodec NAME        subtitle encoder by name\n"
                 "  --vb BITS            video bit rate\n"
                 "  --quality N          0 none, 1/2/3 constant quality levels\n"
                 "  --size WxH           output picture size\n"
                 "  --fps NUM/DEN        output frame rate\n"
                 "  --fps-factor X       keep this share of the input frame rate\n"
                 "  --ab KBPS --ar HZ --ac N   audio bit rate, sample rate, channels\n"
                 "  --speed X --volume X --rotate DEG --crop W:H:X:Y\n"
                 "  --subtitles FILE     draw this subtitle file into the picture\n"
                 "  --burn-subtitles     draw the input's own subtitles into the picture\n"
                 "  --mix FILE           mix this audio file into the sound\n"
                 "  --vopt K=V --aopt K=V   encoder options\n"
                 "  --no-video --no-audio --no-subtitles --no-copy --no-hw --fill-gaps\n"
                 "  --reverse            play the input backwards\n"
                 "  --merge IN2 [--merge IN3 ...]   join IN, IN2, ... into OUT\n"
                 "  --gap US             pause after each merged input (microseconds)\n"
                 "  --limit US           end a merge at this time\n");
}

// Relative paths are resolved against the current working directory before they reach the
// converter.
std::string Absolute(const char* path) { return std::filesystem::absolute(path).string(); }

// Looks the name up among FFmpeg's encoders and returns its codec id, so an encoder name stores
// that encoder's codec id rather than the encoder itself; an unknown name ends the program with
// code 2.
int EncoderCodec(const char* name) {
    const AVCodec* c = avcodec_find_encoder_by_name(name);
    if (!c) {
        std::fprintf(stderr, "no encoder named %s\n", name);
        std::exit(2);
    }
    return c->id;
}

// Splits at the first '=', so "preset=a=b" gives key "preset" and value "a=b"; a repeated key
// keeps its last value, and text without '=' exits with 2.
void SplitPair(const char* text, std::map<std::string, std::string>& into) {
    const char* eq = std::strchr(text, '=');
    if (!eq) {
        std::fprintf(stderr, "expected K=V, got %s\n", text);
        std::exit(2);
    }
    into[std::string(text, eq)] = eq + 1;
}

class Printer : public IProgressHandler {
public:
    // Rewrites the percentage on one line only when its whole-number value changes; with a total
    // of 200, done values 37 and 38 give 18 and 19.
    bool OnConvertProgress(const std::wstring& name, int64_t done, int64_t total) override {
        const int percent = static_cast<int>(done * 100 / total);
        if (percent != last_) {
            std::fprintf(stderr, "\r%3d%%", percent);
            last_ = percent;
        }
        return true;
    }
    // Prints the 1-based number of an input once, when its index first differs from the last index
    // seen.
    void OnMergeFile(int32_t index, int32_t, MCConverter*) override {
        if (index != index_) std::fprintf(stderr, "\rinput %d\n", index + 1);
        index_ = index;
    }

private:
    int last_ = -1;
    int index_ = -1;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        Usage();
        return 2;
    }
    // A single input is converted; each --merge adds one more input, and more than one input makes
    // the run a merge.
    std::vector<std::string> inputs = {Absolute(argv[1])};
    const std::string output = Absolute(argv[2]);
    MCConvertParam p;
    for (int i = 3; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and moves i past it, so the outer loop never reads
        // the value as an option; an option given last with no value exits with 2.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Each option sets one field of p. Numbers go through atoi, atoll, atof or sscanf, so text
        // that does not parse gives 0 or leaves sscanf's fields as they were. --merge, --gap and
        // --limit append once per use, and each --limit of US adds the range {0, US}.
        if (a == "--format") p.outputFormat = value();
        else if (a == "--vcodec") p.encoderCodecId[AVMEDIA_TYPE_VIDEO] = EncoderCodec(value());
        else if (a == "--acodec") p.encoderCodecId[AVMEDIA_TYPE_AUDIO] = EncoderCodec(value());
        else if (a == "--scodec") p.encoderCodecId[AVMEDIA_TYPE_SUBTITLE] = EncoderCodec(value());
        else if (a == "--vb") p.videoBitRate = std::atoll(value());
        else if (a == "--quality") p.videoQuality = std::atoi(value());
        else if (a == "--size") std::sscanf(value(), "%dx%d", &p.width, &p.height);
        else if (a == "--fps") std::sscanf(value(), "%d/%d", &p.frameRateNum, &p.frameRateDen);
        else if (a == "--fps-factor") p.frameRateFactor = std::atof(value());
        else if (a == "--ab") p.audioBitRateKbps = std::atof(value());
        else if (a == "--ar") p.sampleRate = std::atoi(value());
        else if (a == "--ac") p.channels = std::atoi(value());
        else if (a == "--speed") p.filter.speed = std::atof(value());
        else if (a == "--volume") p.filter.volume = std::atof(value());
        else if (a == "--rotate") p.filter.rotation = std::atoi(value());
        else if (a == "--crop")
            std::sscanf(value(), "%d:%d:%d:%d", &p.filter.cropWidth, &p.filter.cropHeight, &p.filter.cropX,
                        &p.filter.cropY);
        else if (a == "--subtitles") p.filter.subtitleFile = Absolute(value());
        else if (a == "--burn-subtitles") p.burnSubtitles = 1;
        else if (a == "--mix") p.filter.mixFile = Absolute(value());
        else if (a == "--vopt") SplitPair(value(), p.videoEncoderOptions);
        else if (a == "--aopt") SplitPair(value(), p.audioEncoderOptions);
        else if (a == "--no-video") p.keepVideo = 0;
        else if (a == "--no-audio") p.keepAudio = 0;
        else if (a == "--no-subtitles") p.keepSubtitle = 0;
        else if (a == "--no-copy") p.allowStreamCopy = 0;
        else if (a == "--no-hw") p.useHwEncoder = 0;
        else if (a == "--fill-gaps") p.fillAudioGaps = 1;
        else if (a == "--reverse") p.filter.reverse = 1;
        else if (a == "--merge") inputs.push_back(Absolute(value()));
        else if (a == "--gap") p.mergeGaps.push_back(std::atoll(value()));
        else if (a == "--limit") p.timeRanges.push_back({0, std::atoll(value())});
        else {
            // Any other argument, including a stray value, prints the usage and exits with 2.
            Usage();
            return 2;
        }
    }
    Printer printer;
    MCConverter converter;
    converter.handler = &printer;
    // Merge gets every input in command-line order with the shared parameters; Convert gets only
    // the first input.
    const int result = inputs.size() > 1 ? converter.Merge(inputs, output, p) : converter.Convert(inputs[0], output, p);
    // Ends the progress line, which carriage returns kept overwriting.
    std::fprintf(stderr, "\n");
    if (result != 0) {
        // The converter's state machine holds the module and text of the failure; the exit code is
        // then 1, against 2 for bad arguments.
        const MCErrorInfo& e = converter.stateMachine->error;
        std::fprintf(stderr, "failed (%d): %s %s\n", result, e.module.c_str(), e.text.c_str());
        return 1;
    }
    std::fprintf(stderr, "done: %s\n", output.c_str());
    return 0;
}
