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

inline std::shared_ptr<VXMPdfModel> open(const std::string& bytes, VXMPdfOpenSettings settings = {})
{
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(bytes, &error, settings);
    EXPECT_TRUE(model) << error.code << " " << error.debugDescription;
    return model;
}

// Runs main-queue turns until the condition holds or `seconds` pass.
inline bool drain_until(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        if (platform::MainQueue::shared().drain() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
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
