// The Multiple Resource printout when its columns find no memory: "Insufficient memory !"
// and nothing printed. This program's allocator fails the first large allocation once armed.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "print/print_job.h"
#include "print/tests/layout_fixture.h"

namespace {
// Armed with a size: the next allocation at least that large fails, once.
std::atomic<std::size_t> g_fail_from{0};
}  // namespace

void* operator new(std::size_t n) {
    std::size_t from = g_fail_from.load();
    if (from != 0 && n >= from && g_fail_from.compare_exchange_strong(from, 0))
        throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace varnola::testing {
namespace {

class ResourcePrintMemory : public LayoutFixture {
  protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        settings.type = PrintType::MultipleResource;
        settings.start = D(1, 5, 1993);
        settings.stop = D(31, 5, 1993);
        settings.columns_per_page = 4;
        // So many Resources that their column records are by far the largest block the
        // printout asks for before its first page (the list itself is 4 bytes an entry).
        for (uint32_t i = 0; i < 200000; ++i) state.selected_resources.push_back(0x81000100 + i);
    }
    static constexpr std::size_t kColumnsBlock = 4 << 20;
};

TEST_F(ResourcePrintMemory, ColumnsWithoutMemoryPrintNothingAndSay786) {
    ImagePrintTarget pages(QSize(2550, 3300));
    g_fail_from = kColumnsBlock;
    const LayoutResult r = print_resource_layout(pages, settings, context);
    ASSERT_EQ(g_fail_from.load(), 0u) << "no allocation of the columns' size was made";
    EXPECT_FALSE(r.completed);
    EXPECT_EQ(r.warning, "Insufficient memory !");
    EXPECT_TRUE(pages.images().empty());
}

TEST_F(ResourcePrintMemory, ThroughTheJobTheMessageShowsAndTheOlderFileStays) {
    { std::ofstream(pdf.toStdString()) << "older document"; }
    PrinterRecord printer;  // the PDF entry
    g_fail_from = kColumnsBlock;
    EXPECT_EQ(run_print_job(printer, settings, context, pdf, {}), PrintJobOutcome::Failed);
    ASSERT_EQ(g_fail_from.load(), 0u);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.last().prompt.text, "Insufficient memory !");
    std::ifstream older(pdf.toStdString());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "older document");
    for (const auto& e : std::filesystem::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".print.pdf."), std::string::npos) << e.path();
}

}  // namespace
}  // namespace varnola::testing
