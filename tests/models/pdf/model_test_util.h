// What the PDF model tests share: documents built in code, opening a model,
// and running the main queue until background work arrives.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "models/pdf/pdf_model.h"
#include "pdf/pdf_test_util.h"
#include "pdf/project/project_test_util.h"
#include "platform/core/main_queue.h"
#include "scene/core/scene.h"

namespace modeltest {

// `n` pages of 100 x 100 points, page i holding one stroked line i + 1 long.
inline std::string pages_pdf(int n, double size = 100)
{
    std::vector<projtest::Page> pages;
    for (int i = 0; i < n; ++i) {
        projtest::Page p;
        p.width = size;
        p.height = size;
        p.content = "0 0 m " + std::to_string(i + 1) + " 1 l S";
        pages.push_back(p);
    }
    return projtest::pages_pdf(pages);
}

struct TextPage {
    std::string content;
    int rotate = 0;
};

// Letter pages; /F1 Helvetica, /F2 a subset-named face that is not installed.
inline std::string text_pdf(const std::vector<TextPage>& pages)
{
    std::vector<std::string> objs = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
                                     "<< /Type /Font /Subtype /Type1 /BaseFont /ABCDEF+Zorbla-Bold >>"};
    std::string kids;
    for (const TextPage& p : pages) {
        const int n = static_cast<int>(objs.size()) + 1;
        kids += std::to_string(n) + " 0 R ";
        objs.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(n + 1) +
                       " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >>" +
                       (p.rotate ? " /Rotate " + std::to_string(p.rotate) : "") + " >>");
        objs.push_back(pdftest::stream_obj("", p.content));
    }
    objs[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    return pdftest::raw_pdf(objs);
}

inline std::shared_ptr<VXMPdfModel> open(const std::string& bytes, VXMPdfOpenSettings settings = {})
{
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(bytes, &error, settings);
    EXPECT_TRUE(model) << error.code << " " << error.debugDescription;
    return model;
}

// Runs main-queue turns until the condition holds or `seconds` pass. No timer
// driver runs here, so the time waited is moved onto the queue's test clock
// too: delayed posts (the model's busy retry) fall due as they would in the app.
inline bool drain_until(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (platform::MainQueue::shared().drain() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            platform::MainQueue::shared().advance(0.002);
        }
    }
    return true;
}

// Page groups of the scene that carry content (an element with an object id).
inline std::vector<std::string> full_pages(const svgscene::Scene& scene)
{
    std::vector<std::string> out;
    const svgscene::Node* root = scene.svg_root();
    if (!root)
        return out;
    for (const svgscene::Node& g : root->children) {
        if (!g.is_element() || g.attr("class") != "vxm-pdf-page")
            continue;
        for (const svgscene::Node& c : g.children)
            if (c.is_element() && !c.attr("data-pdf-oid").empty()) {
                out.push_back(g.attr("data-pdf-page"));
                break;
            }
    }
    return out;
}

inline size_t page_groups(const svgscene::Scene& scene)
{
    size_t n = 0;
    if (const svgscene::Node* root = scene.svg_root())
        for (const svgscene::Node& g : root->children)
            n += g.is_element() && g.attr("class") == "vxm-pdf-page";
    return n;
}

}  // namespace modeltest
