/*
 * Bridges ImageMagick into the libvips pipeline, for reading pictures and for writing them.
 * InitMagick starts MagickCore and installs a security policy that denies every delegate and every
 * coder except those in kAllowedCoders, so it must run before the other calls, whose coder checks
 * consult that policy. DetectMagickCoder picks a coder from the file's first bytes or its
 * extension. MagickPing then reads the whole file into memory and hands it to ImageMagick with
 * that coder fixed. MagickLoad does the same, except for MPC, which is read by its absolute name,
 * and exports the first frame's pixels into a buffer that a new vips image takes over.
 * MagickEncode goes the other way, from vips pixels to an ImageMagick image to an encoded blob.
 */
#include "platform/imaging/magick_bridge.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <magick/MagickCore.h>

#include "platform/imaging/img_convert.h"

namespace pressa::imaging {
namespace {

// Picture coders ImageMagick may use, including the ones other coders read through
// (GROUP4 for CALS, SFW and JPEG for PWP, MSVG for PES, TTF for PFA/PFB, ...). MAT is left
// out: Debian's MAT coder module has an unresolved symbol and ends the process when it
// encodes; MATLAB files are read by libvips' own loader.
constexpr const char* kAllowedCoders =
    "AAI,ART,AVS,BMP,BMP2,BMP3,BRF,CALS,CIN,CUR,DCX,DDS,DIB,DPX,EXR,FAX,G3,G4,GROUP4,FITS,"
    "HDR,HRZ,ICO,ICON,JNG,JP2,J2C,J2K,JPC,JPEG,JPG,MIFF,MNG,MPC,CACHE,MTV,OTB,PAM,PBM,"
    "PCD,PCDS,PCX,PES,PFA,PFB,TTF,PGM,PICT,PCT,PIX,PNG,PNG8,PNG24,PNG32,PNG48,PNG64,PNM,PPM,"
    "PSB,PSD,PTIF,PWP,SFW,RLA,SCT,SGI,SUN,RAS,SVG,MSVG,TGA,VDA,ICB,VST,TIFF,TIF,TIFF64,TIM,"
    "VICAR,VIFF,XV,WBMP,WEBP,WMF,WPG,XBM,XCF,XPM,PM";

// Extensions read through ImageMagick when the content names no format (formats without
// a signature, such as TGA or ICO); the coder itself then checks the content.
const std::set<std::string>& FallbackExtensions() {
    // Built once, on the first call. Entries are lower-case because they are matched against
    // extLower. Each entry, upper-cased, is also in kAllowedCoders, and DetectMagickCoder returns
    // it upper-cased as the coder name without a further policy check.
    static const std::set<std::string> exts = {
        "aai", "art", "avs",  "bmp",   "cals", "cin",  "cur", "dcx", "dds", "dib", "dpx",  "fax", "hrz",
        "ico", "jng", "miff", "mng",   "mpc",  "mtv",  "otb", "pam", "pbm", "pcd", "pcds", "pcx", "pes",
        "pfa", "pfb", "pgm",  "pict",  "pix",  "pnm",  "ppm", "psb", "psd", "pwp", "rla",  "sct", "sgi",
        "sun", "tga", "tim",  "vicar", "viff", "wbmp", "wmf", "wpg", "xbm", "xcf", "xpm"};
    return exts;
}

// A 1 GiB cap on files read into memory. It is compared with the size fstat reports before
// anything is allocated.
constexpr uint64_t kMaxBlobBytes = 1ULL << 30;

// Replaces the five characters with a meaning in XML by their entities, so that a folder name
// spliced into the policy cannot end the attribute value or add elements. For example, a folder
// named a"b becomes a&quot;b.
std::string XmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// An ExceptionInfo only counts when its severity is set and it has a reason. The text is then the
// reason, followed by the description in parentheses when that is non-empty; in every other case
// it is the fallback.
std::string ExceptionText(const ExceptionInfo* ex, const std::string& fallback) {
    if (!ex || ex->severity == UndefinedException || !ex->reason) return fallback;
    std::string text = ex->reason;
    if (ex->description && *ex->description) text += std::string(" (") + ex->description + ")";
    return text;
}

// Acquires an ExceptionInfo when constructed and destroys it when the scope ends, on every return
// path. ExceptionText must therefore read it before the guard goes out of scope.
struct ExceptionGuard {
    ExceptionInfo* ex = AcquireExceptionInfo();
    ~ExceptionGuard() { DestroyExceptionInfo(ex); }
};

// CloneImageInfo(nullptr) yields a default ImageInfo, which is destroyed when the scope ends.
struct ImageInfoGuard {
    ImageInfo* info = CloneImageInfo(nullptr);
    ~ImageInfoGuard() { DestroyImageInfo(info); }
};

// Fills data with the whole file. Directories, devices and FIFOs are refused before any read, and
// files larger than kMaxBlobBytes are refused before any allocation. On failure, error holds a
// readable reason.
bool ReadWholeFile(const std::string& path, std::string& data, std::string& error) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open the file: " + std::string(strerror(errno));
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        error = "not a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxBlobBytes) {
        close(fd);
        error = std::string(kTooLargeText) + ": the file is too large to decode";
        return false;
    }
    data.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = read(fd, data.data() + got, data.size() - got);
        // An interrupted read is retried. Any other error, or the end of the file, ends the loop
        // with whatever has been read so far.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    data.resize(got);
    // Covers both a zero-length file and a read that fails on its first byte.
    if (data.empty()) {
        error = "empty file";
        return false;
    }
    return true;
}

// Fixes the coder twice, in magick and as the "CODER:" prefix of filename, and sets affirm, so
// ImageMagick takes the format as given rather than guessing it. snprintf truncates each value to
// the size of its field.
void SetCoder(ImageInfo* info, const std::string& coder) {
    std::snprintf(info->magick, sizeof(info->magick), "%s", coder.c_str());
    std::snprintf(info->filename, sizeof(info->filename), "%s:", coder.c_str());
    info->affirm = MagickTrue;
    info->scene = 0;  // first frame only
    info->number_scenes = 1;
}

// Called by ImageMagick during a read. client points to the caller's ProgressFn. A missing or
// empty function lets the work continue; otherwise a false from the callback becomes MagickFalse,
// which asks ImageMagick to stop.
MagickBooleanType OnMagickProgress(const char*, const MagickOffsetType offset, const MagickSizeType extent,
                                   void* client) {
    auto* fn = static_cast<const ProgressFn*>(client);
    if (!fn || !*fn) return MagickTrue;
    return (*fn)(static_cast<int64_t>(offset), static_cast<int64_t>(extent)) ? MagickTrue : MagickFalse;
}

// postclose handler: frees the pixel buffer allocated in MagickLoad once the vips image built over
// it is closed.
void FreeBuffer(VipsImage*, gpointer buffer) { g_free(buffer); }

}  // namespace

// Call once, before any other function in this file. Everything the other calls do through
// ImageMagick is limited by the policy and resource limits set here.
void InitMagick(const std::string& tempFolder) {
    MagickCoreGenesis("pressa", MagickFalse);
    // Denies every delegate and every coder, then grants read and write to the listed coders only.
    // The path rule refuses names that begin with "@", which ImageMagick reads as a list of
    // further files.
    std::string policy =
        "<policymap>"
        "<policy domain=\"delegate\" rights=\"none\" pattern=\"*\"/>"
        "<policy domain=\"coder\" rights=\"none\" pattern=\"*\"/>"
        "<policy domain=\"coder\" rights=\"read|write\" pattern=\"{" +
        std::string(kAllowedCoders) +
        "}\"/>"
        "<policy domain=\"path\" rights=\"none\" pattern=\"@*\"/>";
    // The temporary path is only set when a folder is given. It is escaped because it is spliced
    // into XML.
    if (!tempFolder.empty())
        policy += "<policy domain=\"resource\" name=\"temporary-path\" value=\"" + XmlEscape(tempFolder) + "\"/>";
    policy += "</policymap>";
    ExceptionGuard g;
    SetMagickSecurityPolicy(policy.c_str(), g.ex);
    // Our own workers provide the parallelism; ImageMagick's OpenMP threads would
    // oversubscribe the machine.
    SetMagickResourceLimit(ThreadResource, 1);
    // Caps an image list at 256 images, which bounds how many frames a multi-frame file can make
    // ImageMagick hold.
    SetMagickResourceLimit(ListLengthResource, 256);
    // Bounds width times height inside ImageMagick by the same GetPixelLimit() that MagickLoad
    // checks against the header.
    SetMagickResourceLimit(AreaResource, GetPixelLimit());
}

// Tries the coders' own signature checks first, then ImageMagick's magic table. A match is
// accepted only when the policy allows reading that coder. Otherwise the extension decides; for
// example, signature-less bytes in a file named x.tga give "TGA". The result is empty when neither
// finds a coder.
std::string DetectMagickCoder(const unsigned char* head, size_t length, const std::string& extLower) {
    char format[MaxTextExtent] = "";
    std::string coder;
    if (GetImageMagick(head, length, format) != MagickFalse) {
        coder = format;
    } else {
        ExceptionGuard g;
        if (const MagicInfo* mi = GetMagicInfo(head, length, g.ex)) coder = GetMagicName(mi);
    }
    // A coder found by its content but outside the policy is not returned, though the extension
    // may still pick an allowed one.
    if (!coder.empty() && IsRightsAuthorized(CoderPolicyDomain, ReadPolicyRights, coder.c_str()) != MagickFalse)
        return coder;
    if (FallbackExtensions().count(extLower)) {
        std::string upper;
        for (char c : extLower) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return upper;
    }
    return {};
}

// PingBlob reads the header without decoding pixels. Bands are 4 for CMYK, 1 for grey and 3
// otherwise, plus one for alpha; a grey picture with matte therefore gives 2. A zero width or
// height is rejected only after the image has been freed.
bool MagickPing(const std::string& path, const std::string& coder, ImgInfo& info, std::string& error) {
    std::string data;
    if (!ReadWholeFile(path, data, error)) return false;
    ImageInfoGuard ii;
    SetCoder(ii.info, coder);
    ExceptionGuard g;
    Image* image = PingBlob(ii.info, data.data(), data.size(), g.ex);
    if (!image) {
        error = ExceptionText(g.ex, "cannot read the picture");
        return false;
    }
    info.width = static_cast<uint32_t>(image->columns);
    info.height = static_cast<uint32_t>(image->rows);
    info.hasAlpha = image->matte != MagickFalse;
    bool gray = image->colorspace == GRAYColorspace;
    bool cmyk = image->colorspace == CMYKColorspace;
    info.bands = (cmyk ? 4 : gray ? 1 : 3) + (info.hasAlpha ? 1 : 0);
    info.format = coder;
    DestroyImageList(image);
    if (info.width == 0 || info.height == 0) {
        error = "the picture has no pixels";
        return false;
    }
    return true;
}

bool MagickLoad(const std::string& path, const std::string& coder, VImg& out, const ProgressFn& progress,
                std::string& error) {
    ImgInfo header;
    if (!MagickPing(path, coder, header, error)) return false;
    // Multiplied in 64 bits so the product cannot wrap; 70000 x 70000 gives 4.9e9, which is above
    // 2^32. The message shows the limit divided by one million, so a limit of 100000000 reads as
    // 100 megapixels.
    uint64_t pixels = uint64_t(header.width) * header.height;
    if (pixels > GetPixelLimit()) {
        error = std::string(kTooLargeText) + ": " + std::to_string(header.width) + " x " +
                std::to_string(header.height) + " pixels exceeds the limit of " +
                std::to_string(GetPixelLimit() / 1000000) + " megapixels";
        return false;
    }
    ImageInfoGuard ii;
    SetCoder(ii.info, coder);
    // The address of the caller's ProgressFn is passed as client data. It stays valid because the
    // read finishes before this function returns.
    SetImageInfoProgressMonitor(ii.info, OnMagickProgress, const_cast<ProgressFn*>(&progress));
    ExceptionGuard g;
    Image* image = nullptr;
    if (coder == "MPC") {
        // A persistent cache keeps its pixels in the ".cache" file beside it, which only a
        // read by name finds. The name is absolute and carries the coder, so nothing in it
        // is taken for a coder or a read mode.
        char* absolute = realpath(path.c_str(), nullptr);
        if (!absolute) {
            error = "cannot open the file";
            return false;
        }
        std::snprintf(ii.info->filename, sizeof(ii.info->filename), "MPC:%s", absolute);
        // snprintf truncates silently, so the length is checked afterwards. The "MPC:" prefix adds
        // 4 bytes and the terminator needs one, so a field of N bytes fits paths of up to N-5
        // characters.
        const bool fits = std::strlen(absolute) + 4 < sizeof(ii.info->filename);
        free(absolute);
        if (!fits) {
            error = "path too long for the decoder";
            return false;
        }
        // Read by name so that the .cache file beside the header is found.
        image = ReadImage(ii.info, g.ex);
    } else {
        std::string data;
        if (!ReadWholeFile(path, data, error)) return false;
        image = BlobToImage(ii.info, data.data(), data.size(), g.ex);
    }
    if (!image) {
        error = ExceptionText(g.ex, "cannot decode the picture");
        return false;
    }
    // Keeps only the first image if the list holds more. SplitImageList detaches the first image
    // from the rest, so freeing the rest leaves it intact.
    if (Image* rest = GetNextImageInList(image)) {
        SplitImageList(image);
        DestroyImageList(rest);
    }
    const size_t w = image->columns, h = image->rows;
    // Checked again after decoding, since the decoded size can differ from what the ping reported.
    if (w == 0 || h == 0 || uint64_t(w) * h > GetPixelLimit()) {
        DestroyImageList(image);
        error = w == 0 || h == 0 ? std::string("the picture is empty")
                                 : std::string(kTooLargeText) + ": " + std::to_string(w) + " x " + std::to_string(h) +
                                       " pixels exceeds the limit";
        return false;
    }
    const bool alpha = image->matte != MagickFalse;
    const bool cmyk = image->colorspace == CMYKColorspace;
    // Any colourspace other than CMYK, grey, sRGB or linear RGB is converted to sRGB, so that one
    // of the export maps below fits it.
    if (!cmyk && image->colorspace != GRAYColorspace && image->colorspace != sRGBColorspace &&
        image->colorspace != RGBColorspace)
        TransformImageColorspace(image, sRGBColorspace);
    // A picture also counts as grey when IsGrayImage finds all its pixels grey, so an RGB file
    // holding grey values exports one band.
    const bool gray = !cmyk && (image->colorspace == GRAYColorspace || IsGrayImage(image, g.ex));
    const bool deep = image->depth > 8;
    // Picks the channels and their order. For example, CMYK with alpha gives "CMYKA" and 5 bands,
    // and grey with alpha gives "IA" and 2 bands.
    const char* map = cmyk ? (alpha ? "CMYKA" : "CMYK") : gray ? (alpha ? "IA" : "I") : (alpha ? "RGBA" : "RGB");
    const int nb = static_cast<int>(std::strlen(map));
    // For example, a deep RGBA picture of 1000 x 800 needs 1000*800*4*2 = 6,400,000 bytes.
    const size_t bytes = w * h * nb * (deep ? 2 : 1);
    // g_try_malloc returns null instead of aborting, so a buffer too large to allocate becomes an
    // error.
    void* buffer = g_try_malloc(bytes);
    if (!buffer) {
        DestroyImageList(image);
        error = "out of memory";
        return false;
    }
    if (ExportImagePixels(image, 0, 0, w, h, map, deep ? ShortPixel : CharPixel, buffer, g.ex) == MagickFalse) {
        g_free(buffer);
        DestroyImageList(image);
        error = ExceptionText(g.ex, "cannot decode the picture");
        return false;
    }
    // The orientation and the ICC bytes are copied out before DestroyImageList frees the image
    // they live in.
    const int orientation = static_cast<int>(image->orientation);
    std::string icc;
    if (const StringInfo* profile = GetImageProfile(image, "icc"))
        icc.assign(reinterpret_cast<const char*>(GetStringInfoDatum(profile)), GetStringInfoLength(profile));
    DestroyImageList(image);

    // The vips image reads the buffer in place. On failure the buffer is freed here; on success
    // the postclose handler frees it when the image closes.
    VImg raw(vips_image_new_from_memory(buffer, bytes, static_cast<int>(w), static_cast<int>(h), nb,
                                        deep ? VIPS_FORMAT_USHORT : VIPS_FORMAT_UCHAR));
    if (!raw) {
        g_free(buffer);
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    g_signal_connect(raw.get(), "postclose", G_CALLBACK(FreeBuffer), buffer);
    // CMYK stays CMYK. Grey becomes B_W or GREY16, and everything else sRGB or RGB16, following
    // the depth chosen for the export.
    VipsInterpretation interp = cmyk   ? VIPS_INTERPRETATION_CMYK
                                : gray ? (deep ? VIPS_INTERPRETATION_GREY16 : VIPS_INTERPRETATION_B_W)
                                       : (deep ? VIPS_INTERPRETATION_RGB16 : VIPS_INTERPRETATION_sRGB);
    VImg img;
    if (vips_copy(raw.get(), img.out(), "interpretation", interp, nullptr) != 0) {
        error = TakeVipsError("cannot build the picture");
        return false;
    }
    // Only orientations 2 to 8 are recorded: 1 is upright, and 0 is undefined.
    if (orientation > 1 && orientation <= 8) vips_image_set_int(img.get(), VIPS_META_ORIENTATION, orientation);
    // The profile is copied, so the vips image owns its own bytes once icc goes out of scope.
    if (!icc.empty()) vips_image_set_blob_copy(img.get(), VIPS_META_ICC_NAME, icc.data(), icc.size());
    out = std::move(img);
    return true;
}

// True only when the coder exists, has an encoder, and the policy allows writing it.
bool MagickCanWrite(const std::string& coder) {
    ExceptionGuard g;
    const MagickInfo* mi = GetMagickInfo(coder.c_str(), g.ex);
    if (!mi || !mi->encoder) return false;
    return IsRightsAuthorized(CoderPolicyDomain, WritePolicyRights, coder.c_str()) != MagickFalse;
}

// Maps 1 to 4 bands to I, IA, RGB or RGBA. vips_image_write_to_memory runs the whole pipeline into
// one buffer. ConstituteImage imports the pixels into ImageMagick's own image, so the buffer is
// freed right after the call.
bool MagickEncode(const VImg& img, const std::string& coder, int quality, std::string& blob, std::string& error) {
    const int nb = img.bands();
    const bool deep = vips_image_get_format(img.get()) == VIPS_FORMAT_USHORT;
    static const char* maps[] = {"", "I", "IA", "RGB", "RGBA"};
    if (nb < 1 || nb > 4) {
        error = "unsupported channel layout";
        return false;
    }
    size_t size = 0;
    void* pixels = vips_image_write_to_memory(img.get(), &size);
    if (!pixels) {
        error = TakeVipsError("cannot render the picture");
        return false;
    }
    ExceptionGuard g;
    Image* image = ConstituteImage(static_cast<size_t>(img.width()), static_cast<size_t>(img.height()), maps[nb],
                                   deep ? ShortPixel : CharPixel, pixels, g.ex);
    g_free(pixels);
    if (!image) {
        error = ExceptionText(g.ex, "cannot build the picture");
        return false;
    }
    // One- and two-band layouts are marked grey, so the encoder writes them as grey.
    if (nb <= 2) SetImageColorspace(image, GRAYColorspace);
    image->depth = deep ? 16 : 8;
    // The colour profile is the one field every output keeps, where the format can hold it.
    const void* icc = nullptr;
    size_t iccLength = 0;
    if (vips_image_get_typeof(img.get(), VIPS_META_ICC_NAME) &&
        vips_image_get_blob(img.get(), VIPS_META_ICC_NAME, &icc, &iccLength) == 0 && iccLength > 0) {
        StringInfo* profile = BlobToStringInfo(icc, iccLength);
        if (profile) {
            SetImageProfile(image, "icc", profile);
            DestroyStringInfo(profile);
        }
    }
    image->quality = static_cast<size_t>(quality);
    ImageInfoGuard ii;
    // The coder is written into both the ImageInfo and the Image, as magick and as the "CODER:"
    // filename, so that ImageToBlob encodes in that format.
    std::snprintf(ii.info->magick, sizeof(ii.info->magick), "%s", coder.c_str());
    std::snprintf(ii.info->filename, sizeof(ii.info->filename), "%s:", coder.c_str());
    std::snprintf(image->magick, sizeof(image->magick), "%s", coder.c_str());
    std::snprintf(image->filename, sizeof(image->filename), "%s:", coder.c_str());
    ii.info->quality = static_cast<size_t>(quality);
    size_t length = 0;
    void* data = ImageToBlob(ii.info, image, &length, g.ex);
    DestroyImageList(image);
    // A zero-length blob counts as a failure. Blobs are released with ImageMagick's own allocator.
    if (!data || length == 0) {
        if (data) RelinquishMagickMemory(data);
        error = ExceptionText(g.ex, "cannot encode the picture as " + coder);
        return false;
    }
    blob.assign(static_cast<const char*>(data), length);
    RelinquishMagickMemory(data);
    return true;
}

}  // namespace pressa::imaging
