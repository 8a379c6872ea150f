#include <array>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "internal/cryptlib.h"

namespace {

/* A processor with every interesting bit set, distinct per word; it never
 * writes word 3, like the real probe. */
constexpr unsigned int P0 = 0xBFEBFBFF, P1 = 0x7FFAFBFF, P2 = 0x029C67AF;
int probe_calls = 0;

void fake_probe(unsigned int cap[4]) noexcept
{
    ++probe_calls;
    cap[0] = P0;
    cap[1] = P1;
    cap[2] = P2;
}

struct override_case {
    const char *text;
    unsigned int w0, w1, w2, w3;
    bool probes;
};

std::ostream &operator<<(std::ostream &os, const override_case &c) { return os << '"' << c.text << '"'; }

class Ia32capOverride : public ::testing::TestWithParam<override_case> {};

TEST_P(Ia32capOverride, SetsTheWords)
{
    const override_case &c = GetParam();
    unsigned int cap[4] = {0, 0, 0, 0}; /* as at process start */
    probe_calls = 0;
    corvane::ia32cap_apply(c.text, cap, fake_probe);
    EXPECT_EQ(probe_calls, c.probes ? 1 : 0);
    EXPECT_EQ(cap[0], c.w0);
    EXPECT_EQ(cap[1], c.w1);
    EXPECT_EQ(cap[2], c.w2);
    EXPECT_EQ(cap[3], c.w3);
}

constexpr unsigned int B10 = 1u << 10;

INSTANTIATE_TEST_SUITE_P(
    Texts, Ia32capOverride,
    ::testing::Values(
        /* "~" clears bits of the probed words 0-1; no ":" zeroes words 2-3. */
        override_case{"~0x200000000", P0 | B10, P1 & ~2u, 0, 0, true},
        /* Clearing FXSR also clears PCLMUL, XOP, AES and AVX. */
        override_case{"~0x1000000", (P0 & ~0x1000000u) | B10, P1 & 0xEDFFF7FD, 0, 0, true},
        override_case{"~0x1000000:~0", (P0 & ~0x1000000u) | B10, P1 & 0xEDFFF7FD, P2, 0, true},
        /* A bare number replaces words 0-1 without probing. */
        override_case{"0x10", 0x410, 0, 0, 0, false},
        override_case{"0xFFFFFFFF00000000", B10, 0xFFFFFFFF, 0, 0, false},
        override_case{"0x10:0x300000020", 0x410, 0, 0x20, 3, false},
        /* A leading ":" probes words 0-1; the second part then applies. */
        override_case{":0", P0 | B10, P1, 0, 0, true},
        override_case{":~0x20", P0 | B10, P1, P2 & ~0x20u, 0, true},
        override_case{"~0x10:~0x20", (P0 & ~0x10u) | B10, P1, P2 & ~0x20u, 0, true},
        override_case{"~", P0 | B10, P1, 0, 0, true},
        /* Number syntax: hexadecimal, octal, decimal, stopping at the first non-digit. */
        override_case{"0X1f", 0x41F, 0, 0, 0, false},
        override_case{"010", 0x408, 0, 0, 0, false},
        override_case{"16", 0x410, 0, 0, 0, false},
        override_case{"08", B10, 0, 0, 0, false},
        override_case{"0x1fg9", 0x41F, 0, 0, 0, false},
        override_case{"12abc", 0x40C, 0, 0, 0, false},
        override_case{"0x", B10, 0, 0, 0, false},
        override_case{" 5", B10, 0, 0, 0, false},
        /* Overflow wraps modulo 2^64. */
        override_case{"0x10000000000000001", 0x401, 0, 0, 0, false},
        override_case{"18446744073709551617", 0x401, 0, 0, 0, false},
        override_case{"02000000000000000000001", 0x401, 0, 0, 0, false},
        /* The second part starts after the first ":", wherever the first number stopped. */
        override_case{"5x:7", 0x405, 0, 7, 0, false},
        override_case{"5:x:7", 0x405, 0, 0, 0, false}));

/* Words 2-3 cleared with "~" act on what was there before, not on a probe. */
TEST(Ia32capOverride, SecondMaskActsOnTheWordsAsTheyStand)
{
    unsigned int cap[4] = {0, 0, 0xF0, 0x0F};
    probe_calls = 0;
    corvane::ia32cap_apply("0x1:~0x100000010", cap, fake_probe);
    EXPECT_EQ(probe_calls, 0);
    EXPECT_EQ(cap[2], 0xE0u);
    EXPECT_EQ(cap[3], 0x0Eu);
}

void set_env(const char *value)
{
#ifdef _WIN32
    _putenv_s("CORVANE_ia32cap", value != nullptr ? value : "");
#else
    if (value != nullptr)
        setenv("CORVANE_ia32cap", value, 1);
    else
        unsetenv("CORVANE_ia32cap");
#endif
}

/* Runs the setup as at process start and returns the vector. */
std::array<unsigned int, 4> setup_with(const char *env)
{
    set_env(env);
    for (unsigned int &w : corvane::ia32cap)
        w = 0;
    corvane::cpuid_setup();
    set_env(nullptr);
    return {corvane::ia32cap[0], corvane::ia32cap[1], corvane::ia32cap[2], corvane::ia32cap[3]};
}

std::array<unsigned int, 4> probed()
{
    unsigned int cap[4] = {0, 0, 0, 0};
    corvane::cpuid_probe(cap);
    return {cap[0] | B10, cap[1], cap[2], 0};
}

TEST(CpuidSetup, ReadsTheEnvironment)
{
    EXPECT_EQ(setup_with("0x10:0x20"), (std::array<unsigned int, 4>{0x410, 0, 0x20, 0}));
    /* 47 characters still fit the buffer: octal 010. */
    EXPECT_EQ(setup_with((std::string(45, '0') + "10").c_str()),
              (std::array<unsigned int, 4>{0x408, 0, 0, 0}));
}

TEST(CpuidSetup, ProbesWhenTheVariableIsUnsetEmptyOrTooLong)
{
    const auto expect = probed();
    EXPECT_EQ(setup_with(nullptr), expect);
    EXPECT_EQ(setup_with((std::string(46, '0') + "10").c_str()), expect) << "48 characters";
    EXPECT_EQ(setup_with(("0x10" + std::string(60, '0')).c_str()), expect);
#ifndef _WIN32
    /* Windows cannot hold an empty variable: setting one removes it. */
    EXPECT_EQ(setup_with(""), expect);
#endif
}

TEST(CpuidProbe, ReportsThisProcessor)
{
    unsigned int cap[4] = {0, 0, 0xFFFFFFFF, 0xDEADBEEF};
    corvane::cpuid_probe(cap);
    EXPECT_EQ(cap[3], 0xDEADBEEFu) << "word 3 is not the probe's";
#if defined(__x86_64__) || defined(__i386__)
    /* Every processor that runs these tests has SSE and SSE2 (the x86-64
     * baseline; win32 runs on the same machines under wine). */
    EXPECT_EQ(cap[0] & (3u << 25), 3u << 25);
    /* After the operating-system masking, AVX implies OSXSAVE, and AVX2
     * and FMA imply AVX. */
    const bool avx = (cap[1] & (1u << 28)) != 0;
    if (avx) {
        EXPECT_TRUE(cap[1] & (1u << 27));
    }
    if ((cap[2] & (1u << 5)) || (cap[1] & (1u << 12))) {
        EXPECT_TRUE(avx);
    }
    /* AVX-512 is only reported where AVX is usable. */
    if (cap[2] & (1u << 16)) {
        EXPECT_TRUE(avx);
    }
#endif
    unsigned int again[4] = {0, 0, 0, 0xDEADBEEF};
    corvane::cpuid_probe(again);
    EXPECT_EQ(again[0], cap[0]);
    EXPECT_EQ(again[1], cap[1]);
    EXPECT_EQ(again[2], cap[2]);
}

}  // namespace
