// The scoring server a corpus run shares among its children answers as the
// scorer run alone does: the same scores for a page the peers draw as the
// model does and for one they do not, and a failure (not scores) for an
// image it cannot read.
#include <gtest/gtest.h>

#include <cstdlib>

#include "models/pdf/model_test_util.h"
#include "models/pdf/peer_score.h"

namespace {

struct PeerScoreTestEnv {
    explicit PeerScoreTestEnv(const std::string& setting)
    {
        const size_t eq = setting.find('=');
        setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
    }
    ~PeerScoreTestEnv() { unsetenv("VXM_PAGE_SCORE_SOCKET"); }
};

}  // namespace

TEST(PeerScoreServer, AnswersAsTheScorerAlone)
{
    const std::string pdf = pdftest::read_file(std::string(VXM_FIXTURES_DIR) + "/pdf/opf__032270.pdf");
    VXMPdfModelError error;
    auto model = VXMPdfModel::initWithData(pdf, "", &error);
    ASSERT_TRUE(model) << error.debugDescription;
    const std::optional<std::string> page = model->pageExportPNG(0, 72);
    ASSERT_TRUE(page);
    // A blank page of another size: the peers do not draw it so.
    const std::optional<std::string> other = model->pageExportPNG(0, 36);
    ASSERT_TRUE(other);

    const auto alone = modeltest::peer_scores(pdf, {*page}, 72);
    const auto alone_other = modeltest::peer_scores(pdf, {*other}, 72);
    if (!alone)
        GTEST_SKIP() << "no scorer, numpy, Pillow or peer reader";
    ASSERT_TRUE(alone_other);

    const modeltest::PeerScoreServer server;
    ASSERT_FALSE(server.env().empty()) << "the scorer ran alone but its server did not start";
    const PeerScoreTestEnv env(server.env());
    const auto served = modeltest::peer_scores(pdf, {*page}, 72);
    const auto served_other = modeltest::peer_scores(pdf, {*other}, 72);
    ASSERT_TRUE(served);
    ASSERT_TRUE(served_other);
    for (const auto& [a, b] : {std::pair{&*alone, &*served}, std::pair{&*alone_other, &*served_other}}) {
        ASSERT_EQ(a->size(), b->size());
        for (size_t i = 0; i < a->size(); ++i) {
            SCOPED_TRACE((*a)[i].peer);
            EXPECT_EQ((*a)[i].drawn, (*b)[i].drawn);
            EXPECT_EQ((*a)[i].pass, (*b)[i].pass);
            EXPECT_DOUBLE_EQ((*a)[i].structure, (*b)[i].structure);
            EXPECT_DOUBLE_EQ((*a)[i].colour, (*b)[i].colour);
        }
    }
    EXPECT_TRUE((*served)[0].pass);
    EXPECT_FALSE((*served_other)[0].pass);

    // An image it cannot read is a failure, as the scorer's own exit status is.
    const modeltest::ServedScores missing = modeltest::served_scores(72, {"/nonexistent/a.png", "/nonexistent/b.png"});
    EXPECT_TRUE(missing.reached);
    EXPECT_FALSE(missing.ok);
}
