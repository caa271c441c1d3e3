// Argument sets of the audio-effect library.
#include <gtest/gtest.h>

#include "platform/audiofx/ae_arg.h"

namespace {

TEST(AEArgTest, TypedValuesByName) {
    QAE::IAEArg* a = QAE::__gnrArg();
    a->SetString("mix_file_name", "/音乐/a.mp3");
    a->SetBool("mix_repeat", true);
    a->SetFloat("sox_ratio", 1.5f);
    a->SetInt64("mix_nmb", 1LL << 40);
    a->SetInt("chnl_out", 8);
    // A later set of the same key replaces the value, so 6 is read back.
    a->SetInt("chnl_out", 6);  // a later set replaces
    a->SetString("null_text", nullptr);

    EXPECT_EQ(a->GetString("mix_file_name"), "/音乐/a.mp3");
    EXPECT_TRUE(a->GetBool("mix_repeat"));
    EXPECT_FLOAT_EQ(a->GetFloat("sox_ratio"), 1.5f);
    EXPECT_EQ(a->GetInt64("mix_nmb"), 1LL << 40);
    EXPECT_EQ(a->GetInt("chnl_out"), 6);
    // A null string is stored as an empty value, so the fallback "x" is not used.
    EXPECT_EQ(a->GetString("null_text", "x"), "");
    // Missing keys and values of another type give the fallback.
    EXPECT_EQ(a->GetInt("missing", -1), -1);
    // mix_nmb holds an int64, so asking for an int gives the fallback.
    EXPECT_EQ(a->GetInt("mix_nmb", -1), -1);
    EXPECT_FALSE(a->Has("missing"));
    EXPECT_TRUE(a->Has("sox_ratio"));
    QAE::__releaseArg(&a);
    // Release nulls the caller's pointer, which is why the second release does nothing.
    EXPECT_EQ(a, nullptr);
    QAE::__releaseArg(&a);  // releasing nothing is harmless
}

TEST(AEArgTest, CopyReplacesEverything) {
    QAE::IAEArg* src = QAE::__gnrArg();
    QAE::IAEArg* dst = QAE::__gnrArg();
    src->SetFloat("volume_ratio", 0.5f);
    dst->SetInt("chnl_out", 2);
    dst->CopyFrom(src);
    src->SetFloat("volume_ratio", 9.0f);
    // CopyFrom copies values: the later change to src does not reach dst, and dst's own key is
    // gone.
    EXPECT_FLOAT_EQ(dst->GetFloat("volume_ratio"), 0.5f);
    EXPECT_FALSE(dst->Has("chnl_out"));
    // Copying a set onto itself keeps its values.
    dst->CopyFrom(dst);
    EXPECT_FLOAT_EQ(dst->GetFloat("volume_ratio"), 0.5f);
    QAE::__releaseArg(&src);
    QAE::__releaseArg(&dst);
}

}  // namespace
