#pragma once
// The picture filter graph between a video decoder and its encoder. Most of the chain is
// written as filter-graph text, step by step with labels of its own; subtitle burn-in and
// every filter that reads a file are made through the filter API, so a file name is never
// parsed as filter syntax.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/convert_param.h"
#include "engine/decoder.h"
#include "engine/demuxer.h"
#include "platform/ffmpeg/av_handles.h"

// The picture settings the chain reads, copied from the run's filter settings.
struct MCVideoFilterSettings {
    double speed = 1.0;
    double contrast = 1.0;
    double brightness = 0.0;
    double saturation = 1.0;
    double colorBalance[3] = {0.0, 0.0, 0.0};
    std::string subtitleFile;
    int rotation = 0;
    int streamRotation = 0;
    uint8_t watermarkEnabled = 0;
    int watermarkPosition = 0;
    int watermarkWidth = 0;
    int watermarkHeight = 0;
    std::string watermarkFile;
    int cropX = -1;
    int cropY = -1;
    int cropWidth = -1;
    int cropHeight = -1;
    uint8_t padToAspect = 1;
    std::string gifPaletteFile;
    MCCustomFilter customFilter;
    int gifPaletteMode = 0;
    std::string burnSource;

    static MCVideoFilterSettings FromFilterParam(const MCFilterParam& filter);
};

class IVideoFilterInit {
public:
    // A new graph with its buffer source and buffer sink.
    virtual int InitGraph(AVFilterGraph** graph, AVFilterContext** source, AVFilterContext** sink) = 0;

protected:
    ~IVideoFilterInit() = default;
};

// A subtitle file whose pictures are drawn onto a canvas that is overlaid on the video.
struct MCSubtitleInput {
    MCDeMuxerBase demuxer;
    MCDeCoderBase decoder;
    int canvasWidth = 0;
    int canvasHeight = 0;
    int streamIndex = -1;
    std::string path;
    int64_t startOffset = 0;  // µs

    // Subtitle decoded and not yet shown, and whether the file has ended.
    AVSubtitle pending{};
    bool hasPending = false;
    bool ended = false;
    int64_t canvasEnd = AV_NOPTS_VALUE;  // µs, end of what the canvas shows
    int64_t lastSent = AV_NOPTS_VALUE;   // µs, timestamp of the last canvas sent

    MCSubtitleInput() = default;
    MCSubtitleInput(const MCSubtitleInput&) = delete;
    MCSubtitleInput& operator=(const MCSubtitleInput&) = delete;
    ~MCSubtitleInput() { avsubtitle_free(&pending); }
};

// Draws a decoded bitmap subtitle into a transparent BGRA canvas of the given size and sets
// the canvas's timestamp (µs) and duration (µs).
int RenderSubtitle(int width, int height, const AVSubtitle& subtitle, AVFrame* canvas);

class MCVideoFilter {
public:
    MCVideoFilter() = default;
    MCVideoFilter(const MCVideoFilter&) = delete;
    MCVideoFilter& operator=(const MCVideoFilter&) = delete;
    ~MCVideoFilter() = default;

    // Draws the subtitles of a file into the picture, behind the last filter.
    int AddSubtitles(const std::string& path, int pictureWidth, int pictureHeight, AVRational sampleAspect);
    // Hands a picture (null: end of input) to the graph and refreshes the subtitle canvases.
    int SendFrame(AVFrame* frame);

    AVFilterContext* bufferSource = nullptr;
    AVFilterContext* bufferSink = nullptr;
    int width = 0;
    int height = 0;
    AVRational sourceTimeBase{1, 90000};
    uint8_t ready = 0;
    IVideoFilterInit* init = nullptr;
    pressa::av::FilterGraphPtr graph;
    AVFilterContext* lastFilter = nullptr;
    std::vector<AVFilterContext*> subtitleSources;
    std::vector<std::unique_ptr<MCSubtitleInput>> subtitleInputs;
    std::vector<pressa::av::FramePtr> canvases;
    std::vector<int64_t> nextUpdates;
    int subtitleCounter = 0;

private:
    int UpdateSubtitle(size_t index, int64_t t);
    // The next subtitle of the input into its pending slot; false at the end of the file or
    // on a read failure (reported through ret).
    bool ReadSubtitle(MCSubtitleInput& input, int* ret);
};

class MCVideoFilterPlus : public MCVideoFilter {
public:
    using Args = std::vector<std::pair<std::string, std::string>>;

    MCVideoFilterPlus() = default;
    virtual ~MCVideoFilterPlus() = default;

    int AddDeinterlace();
    int AddColorBalance(double red, double green, double blue);
    int AddEq(double contrast, double brightness, double saturation);
    int AddRotate(double degrees);
    int AddCrop(int cropWidth, int cropHeight, int x, int y);
    int AddSetPts(double speed);
    int AddCustomFilter(const MCCustomFilter& custom, const std::vector<std::string>& inputs,
                        const std::vector<std::string>& outputs);
    int AddOverlayPicture(const std::string& path, int pictureHeight, const std::string& position);
    int AddScale(int scaleWidth, int scaleHeight);
    int AddPad(int padWidth, int padHeight, int x, int y);
    int AddGifPalette(bool hasPaletteFile, const std::string& palettePath);

    // Parses, links and configures the graph; null on failure.
    AVFilterGraph* Finish();

    void AppendFilter(const std::vector<std::string>& inputs, const std::string& name, const Args& args,
                      const std::vector<std::string>& outputs);
    int CloseGraphText(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs,
                       std::string* text);

    std::map<std::string, int> labelUsage;
    std::string graphText;
    std::vector<std::string> closingInputs;
    std::vector<std::string> closingOutputs;
    std::string currentLabel = "in";
    int labelCounter = 0;
    // Sources that read a file, made through the API, by the label the text knows them by.
    std::vector<std::pair<std::string, AVFilterContext*>> fileSources;
    // The first failure of a step that makes a filter through the API.
    int buildError = 0;

private:
    std::string NewLabel(const std::string& name);
    // A "movie" source reading path, known to the text as a new label.
    std::string AddMovieSource(const std::string& path);
};

namespace pressa::engine {

// Argument text of a double as the chain writes it (%g).
std::string FormatFilterDouble(double value);
// Escapes every character a regular expression treats specially.
std::string EscapeRegex(const std::string& text);

}  // namespace pressa::engine
