/*
 * Checks openGLDrawnByProcessor() for all four pairs of its two flags: it is false only when there
 * are both a render node and direct rendering, so lacking either one means drawing on the
 * processor.
 */
#include "Shell/SceneRenderer.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char *what;
    bool renderNode;
    bool direct;
    bool software;
};

TEST(SceneRenderer, OpenGLOnTheProcessorWhenThereIsNoRenderNodeOrNoDirectRendering)
{
    const Case cases[] = {
        {"a graphics card and a desktop X server", true, true, false},
        {"a graphics card, Xvfb or a remote desktop", true, false, true},
        {"no graphics card (llvmpipe)", false, true, true},
        {"neither", false, false, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(marl::SceneRenderer::openGLDrawnByProcessor(c.renderNode, c.direct), c.software) << c.what;
}

} // namespace
