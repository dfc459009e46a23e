// Linked only into the sanitizer build of test executables whose views show coloured icons in
// menus and sheets. Qt Quick 6.4 keeps what a QQuickColorImage makes of its image (the image, its
// texture factory and that factory's texture) past the window and the engine, so LeakSanitizer
// reports it at exit although nothing of ours holds it. A control whose constructor sets its
// accessible properties (a check box made by a Repeater) has its first QQmlData replaced by the
// one the QML creator places beside the object, and the first is never freed.
//
// Those allocations are recognised only by their full stacks: with the fast unwinder a stack stops
// at the first frame inside Qt (built without frame pointers), so these executables pay for the
// slower one.

extern "C" const char *__asan_default_options();
extern "C" const char *__lsan_default_suppressions();

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QQuickColorImage::pixmapChange\n"
           "leak:QSGRenderContext::textureForFactory\n"
           "leak:QQuickImage::updatePaintNode\n"
           "leak:QQuickControl::setAccessibleProperty\n";
}
