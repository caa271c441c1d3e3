/*
 * Builds the small media files the engine tests probe by running the ffmpeg program at test time.
 * RunFfmpeg puts fixed flags ahead of the caller's arguments and hands the whole command to
 * RunProgram, reporting only whether it succeeded. Make sets every path under the given folder
 * first. It then runs the encodes as one chain of &&, so the first failing command stops the rest.
 * The rotated clip is stream-copied from the MP4, so the MP4 must come before it, and the text
 * file is written only after every encode succeeded.
 */
#include "tests/engine/media_fixtures.h"

#include <fstream>

#include "tests/support/run_program.h"

namespace pressa::test {

bool RunFfmpeg(const std::vector<std::string>& args) {
    // -nostdin keeps ffmpeg from waiting on the terminal, -v error limits its output to errors,
    // and -y lets a rerun overwrite files already in the folder.
    std::vector<std::string> all = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all).Ok();
}

bool MediaFixtures::Make(const std::filesystem::path& dir) {
    // Every path is assigned before any command runs, so the members are set even when Make later
    // returns false.
    auto p = [&dir](const char* name) { return dir / name; };
    mp4 = p("clip.mp4");
    mp3Cover = p("cover.mp3");
    rotated = p("rotated.mp4");
    wav = p("tone.wav");
    gif = p("anim.gif");
    textMp4 = p("notes.mp4");
    mkvTags = p("tags.mkv");
    ts = p("clip.ts");
    adts = p("tone.aac");
    wavGbk = p("title-gb18030.wav");
    wavUtf8 = p("title-utf8.wav");
    // Shared lavfi sources, each 2 s long: a 320x240 test pattern at 25 fps and a 440 Hz tone at
    // 44100 Hz, reused by the MP4, MKV and ADTS fixtures.
    const std::string video = "testsrc=size=320x240:rate=25:duration=2";
    const std::string audio = "sine=frequency=440:sample_rate=44100:duration=2";
    bool ok =
        RunFfmpeg({"-f", "lavfi", "-i", video, "-f", "lavfi", "-i", audio, "-c:v", "libx264", "-preset", "ultrafast",
                   "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "96k", mp4.string()}) &&
        RunFfmpeg({"-f",
                   "lavfi",
                   "-i",
                   audio,
                   "-f",
                   "lavfi",
                   "-i",
                   "testsrc=size=64x64:duration=1",
                   "-map",
                   "0:a",
                   "-map",
                   "1:v",
                   "-frames:v",
                   "1",
                   "-c:a",
                   "libmp3lame",
                   "-b:a",
                   "128k",
                   "-c:v",
                   "mjpeg",
                   "-disposition:v",
                   "attached_pic",
                   "-id3v2_version",
                   "3",
                   "-metadata",
                   "title=Song",
                   mp3Cover.string()}) &&
        // FFmpeg 5.1's command line turns a copied stream's "rotate" tag into a display matrix
        // of that angle counter-clockwise: 270 gives what a portrait phone clip carries, a
        // quarter turn clockwise (FFmpeg reports -90).
        RunFfmpeg({"-i", mp4.string(), "-c", "copy", "-metadata:s:v:0", "rotate=270", rotated.string()}) &&
        RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:a", "pcm_s16le",
                   wav.string()}) &&
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10:duration=1", gif.string()}) &&
        RunFfmpeg({"-f",
                   "lavfi",
                   "-i",
                   video,
                   "-f",
                   "lavfi",
                   "-i",
                   audio,
                   "-c:v",
                   "libx264",
                   "-preset",
                   "ultrafast",
                   "-c:a",
                   "aac",
                   "-metadata",
                   "title=Container",
                   "-metadata:s:a:0",
                   "title=AudioTitle",
                   "-metadata:s:v:0",
                   "title=VideoTitle",
                   mkvTags.string()}) &&
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi", "-i",
                   "sine=duration=1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-f", "mpegts",
                   ts.string()}) &&
        RunFfmpeg({"-f", "lavfi", "-i", audio, "-c:a", "aac", "-f", "adts", adts.string()}) &&
        // RIFF INFO tags keep their bytes as given.
        RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "title=\xD6\xD0\xCE\xC4", wavGbk.string()}) &&
        RunFfmpeg(
            {"-f", "lavfi", "-i", "sine=duration=1", "-metadata", "title=\xE4\xB8\xAD\xE6\x96\x87", wavUtf8.string()});
    // On failure textMp4 is left unwritten, and later files in the chain are never made.
    if (!ok) return false;
    // A plain text file under a video name; the temporary stream flushes and closes at the end of
    // the statement.
    std::ofstream(textMp4) << "These are notes, not a video.\n";
    return true;
}

}  // namespace pressa::test
