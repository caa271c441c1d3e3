// What a crash report is made of: its address, its form and its exception line.
#include "online/crash_upload.h"

#include <gtest/gtest.h>

#include "online/dump_catch_upload.h"
#include "services/system_name.h"
#include "services/text.h"

namespace {

using pressa::online::CrashUploadInputs;
using pressa::online::CrashUploadState;

// Each case gives an endpoint, the upload address expected and the refusal expected. A bare host
// or host:port gains the https scheme and the fixed script name. A trailing slash is not doubled,
// a path is kept, and an upper-case scheme is accepted and kept as written.
TEST(CrashUploadUrl, GoesOnlyToAnHttpsAddress) {
    struct Case {
        const wchar_t* endpoint;
        const char* url;
        CrashUploadState refusal;
    } cases[] = {
        {L"crash.test", "https://crash.test/DoLoadLog.php", CrashUploadState::NoAddress},
        {L"crash.test:8443", "https://crash.test:8443/DoLoadLog.php", CrashUploadState::NoAddress},
        {L"https://crash.test/", "https://crash.test/DoLoadLog.php", CrashUploadState::NoAddress},
        {L"HTTPS://crash.test/logs", "HTTPS://crash.test/logs/DoLoadLog.php", CrashUploadState::NoAddress},
        {L"", "", CrashUploadState::NoAddress},
        // The report carries the user id and the machine code: never in the clear.
        {L"http://crash.test", "", CrashUploadState::Insecure},
        {L"ftp://crash.test", "", CrashUploadState::Insecure},
        {L"https://crash.test/a b", "", CrashUploadState::Insecure},
    };
    for (const auto& c : cases) {
        // This is preset to NoAddress, so for the accepted endpoints the check passes only if the
        // call leaves that value or writes NoAddress itself.
        CrashUploadState refusal = CrashUploadState::NoAddress;
        EXPECT_EQ(pressa::online::CrashUploadUrl(c.endpoint, &refusal), c.url) << WStringToUtf8(c.endpoint);
        EXPECT_EQ(refusal, c.refusal) << WStringToUtf8(c.endpoint);
    }
}

// Fields come out in name order (exception, mcode, uid, vform). In the user id, '&' becomes %26
// and '=' becomes %3D, so the value cannot open a forged vform field. The CJK character in the
// version becomes its three UTF-8 bytes.
TEST(CrashReportForm, HoldsTheFourFieldsInNameOrderWithEveryValueEscaped) {
    using namespace std::string_literals;
    CrashUploadInputs in;
    in.userId = L"u&vform=forged";
    in.machineCode = L"m 1+2";
    in.versionInfo = L"2.5.5 版";
    // The exception text uses the s suffix, so its NUL stays inside the string passed in and must
    // come out as %00.
    EXPECT_EQ(pressa::online::CrashReportForm(in, "signal: 11\nx=%\0y"s),
              "exception=signal%3A%2011%0Ax%3D%25%00y&mcode=m%201%2B2&uid=u%26vform%3Dforged"
              "&vform=2.5.5%20%E7%89%88");
    // Empty inputs still give all four names, each with an empty value.
    EXPECT_EQ(pressa::online::CrashReportForm({}, ""), "exception=&mcode=&uid=&vform=");
}

TEST(CrashExceptionText, IsTheCrashTextThenTheExceptionLineWhenThereIsARecord) {
    EXPECT_EQ(CBLLDumpCatchUpload::ExceptionText(nullptr, "signal: 11\n"), "signal: 11\n");
    EXCEPTION_POINTERS noRecord;
    EXPECT_EQ(CBLLDumpCatchUpload::ExceptionText(&noRecord, "signal: 11\n"), "signal: 11\n");
    EXPECT_EQ(CBLLDumpCatchUpload::ExceptionText(nullptr, nullptr), "");

    EXCEPTION_RECORD record;
    record.ExceptionCode = 11;
    record.ExceptionFlags = static_cast<uint32_t>(-6);
    record.ExceptionAddress = reinterpret_cast<void*>(uintptr_t{0x55d1c0ffee});
    record.NumberParameters = 0;
    EXCEPTION_POINTERS pointers;
    pointers.ExceptionRecord = &record;
    static_assert(sizeof(void*) == 8, "the address below has 16 digits");
    // Code 11 prints as eight hex digits, 0x0000000b. Flags of -6 cast to uint32_t print as
    // 0xfffffffa. The 64-bit address is zero-padded to sixteen digits, and the text ends with
    // three newlines.
    EXPECT_EQ(CBLLDumpCatchUpload::ExceptionText(&pointers, "signal: 11\n"),
              "signal: 11\nExceptionCode:0x0000000b,ExceptionFlags:0xfffffffa,SysName:" +
                  WStringToUtf8(GetWindowsVersionName()) +
                  ",ExceptionAddress:0x00000055d1c0ffee,NumberParameters:0x00000000\n\n\n");
}

}  // namespace
