/*
 * Runs CompareVersions and IsNewerVersion over a table of version pairs, comparing each pair in
 * both directions. A valid pair must give mirrored orderings and count as newer only when it is
 * Greater; an invalid pair gives no ordering either way and is never newer.
 */
#include "online/version_compare.h"

#include <gtest/gtest.h>

namespace {

using pressa::online::CompareVersions;
using pressa::online::IsNewerVersion;

// The cases show that leading zeros and trailing ".0" parts do not matter, that an empty version
// equals "0", that parts longer than 64-bit integers still compare, and that any non-digit, empty
// part or sign makes the pair invalid.
TEST(CompareVersions, ComparesPartByPartAsNumbers) {
    enum class Order { Less, Equal, Greater, Invalid };
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        Order order;
    } cases[] = {
        {L"256", L"255", Order::Greater},
        {L"1000", L"999", Order::Greater},  // as texts "1000" would sort first
        {L"3", L"255", Order::Less},        // ... and "3" after "255"
        {L"255", L"255", Order::Equal},
        {L"0255", L"255", Order::Equal},
        {L"2.10", L"2.9", Order::Greater},
        {L"2.5.5", L"2.5.10", Order::Less},
        {L"2.5", L"2.5.0", Order::Equal},
        {L"2.5.0.1", L"2.5", Order::Greater},
        {L"123456789012345678901234567890", L"123456789012345678901234567889", Order::Greater},
        {L"", L"255", Order::Less},  // no current version: any newer one is offered
        {L"", L"", Order::Equal},
        {L"", L"0", Order::Equal},
        {L"2.x", L"2", Order::Invalid},
        {L"1..2", L"1", Order::Invalid},
        {L".1", L"1", Order::Invalid},
        {L"1.", L"1", Order::Invalid},
        {L"v2", L"1", Order::Invalid},
        {L" 2", L"1", Order::Invalid},
        {L"-1", L"1", Order::Invalid},
        {L"1", L"２", Order::Invalid},  // a full-width digit is no digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << '"' << c.a << "\" vs \"" << c.b << '"');
        auto got = CompareVersions(c.a, c.b);
        auto back = CompareVersions(c.b, c.a);
        switch (c.order) {
            case Order::Invalid:
                EXPECT_FALSE(got.has_value());
                EXPECT_FALSE(back.has_value());
                EXPECT_FALSE(IsNewerVersion(c.a, c.b));
                EXPECT_FALSE(IsNewerVersion(c.b, c.a));
                continue;
            case Order::Less:
                EXPECT_EQ(got, std::strong_ordering::less);
                break;
            case Order::Equal:
                EXPECT_EQ(got, std::strong_ordering::equal);
                break;
            case Order::Greater:
                EXPECT_EQ(got, std::strong_ordering::greater);
                break;
        }
        ASSERT_TRUE(back.has_value());
        // `0 <=> x` flips the ordering: if a against b is less, b against a must be greater.
        EXPECT_EQ(*back, 0 <=> *got);  // the same answer from the other side
        EXPECT_EQ(IsNewerVersion(c.a, c.b), c.order == Order::Greater);
    }
}

}  // namespace
