// Renders the program's logo for the icon theme at build time:
//   pressa-render-icon LOGO.svg OUT.png SIZE
// The picture is scaled to SIZE x SIZE pixels with its transparency kept.
#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: pressa-render-icon LOGO.svg OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    if (size < 1 || size > 1024) {
        std::fprintf(stderr, "pressa-render-icon: bad size %s\n", argv[3]);
        return 2;
    }
    GError* error = nullptr;
    RsvgHandle* handle = rsvg_handle_new_from_file(argv[1], &error);
    if (!handle) {
        std::fprintf(stderr, "pressa-render-icon: %s: %s\n", argv[1], error ? error->message : "unreadable");
        if (error) g_error_free(error);
        return 1;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    const RsvgRectangle viewport{0, 0, static_cast<double>(size), static_cast<double>(size)};
    bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
    if (!ok) std::fprintf(stderr, "pressa-render-icon: %s\n", error ? error->message : "cannot render");
    if (error) g_error_free(error);
    cairo_destroy(cr);
    ok = ok && cairo_surface_write_to_png(surface, argv[2]) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    g_object_unref(handle);
    return ok ? 0 : 1;
}
