/*
 * Uploads a frame's texture changes, draws its meshes through one shader program and one set of
 * buffers, and then deletes the textures it frees. `create` builds the OpenGL objects and records
 * the vertex layout once; `paint` refills the buffers for each mesh. The two texture maps are
 * keyed by the same ids and must change together, because patches are checked against the recorded
 * sizes. The object owns its OpenGL names, and a move hands them over.
 */
#include "kit/tk/shell/gl_renderer.hpp"

// Has to come before the OpenGL headers, which declare the newer functions only when it is
// defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace dizirev::tk {

namespace {

// Maps points with the origin at the top left to clip space, where y grows upward. On a screen 800
// points wide, x = 200 becomes -0.5, and y = 0 becomes 1, the top edge.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen_size;
out vec2 v_uv;
out vec4 v_color;
void main() {
    gl_Position = vec4(2.0 * a_pos.x / u_screen_size.x - 1.0,
                       1.0 - 2.0 * a_pos.y / u_screen_size.y, 0.0, 1.0);
    v_uv = a_uv;
    v_color = a_color;
}
)";

// Colour and texel are both premultiplied: their product is too.
constexpr const char* kFragmentShader = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
uniform sampler2D u_texture;
out vec4 out_color;
void main() {
    out_color = v_color * texture(u_texture, v_uv);
}
)";

// On failure the shader is deleted here and the log, cut to what the buffer holds, is returned. On
// success the caller has to delete it.
std::expected<GLuint, std::string> compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE)
        return shader;
    char log[1024] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    glDeleteShader(shader);
    return std::unexpected(std::string("shader: ") + log);
}

GLint filter(std::uint8_t b) {
    return b == 0 ? GL_NEAREST : GL_LINEAR;
}
// Any byte other than 1 or 2 clamps to the edge.
GLint wrap(std::uint8_t b) {
    switch (b) {
        case 1:
            return GL_REPEAT;
        case 2:
            return GL_MIRRORED_REPEAT;
        default:
            return GL_CLAMP_TO_EDGE;
    }
}

}  // namespace

std::expected<GlRenderer, std::string> GlRenderer::create() {
    auto vs = compile(GL_VERTEX_SHADER, kVertexShader);
    if (!vs)
        return std::unexpected(vs.error());
    auto fs = compile(GL_FRAGMENT_SHADER, kFragmentShader);
    if (!fs) {
        // The vertex shader is still a bare name with no owner, so it has to be deleted by hand.
        glDeleteShader(*vs);
        return std::unexpected(fs.error());
    }
    // From here on `r` owns what is made, so the early return after a failed link deletes the
    // program through the destructor.
    GlRenderer r;
    r.program_ = glCreateProgram();
    glAttachShader(r.program_, *vs);
    glAttachShader(r.program_, *fs);
    glLinkProgram(r.program_);
    // OpenGL keeps an attached shader until its program goes, so both can be released now whether
    // or not linking succeeded.
    glDeleteShader(*vs);
    glDeleteShader(*fs);
    GLint ok = 0;
    glGetProgramiv(r.program_, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[1024] = {};
        glGetProgramInfoLog(r.program_, sizeof log, nullptr, log);
        return std::unexpected(std::string("program: ") + log);
    }
    r.loc_screen_ = glGetUniformLocation(r.program_, "u_screen_size");
    r.loc_texture_ = glGetUniformLocation(r.program_, "u_texture");
    glGenVertexArrays(1, &r.vao_);
    glGenBuffers(1, &r.vbo_);
    glGenBuffers(1, &r.ebo_);
    glBindVertexArray(r.vao_);
    glBindBuffer(GL_ARRAY_BUFFER, r.vbo_);
    // The vertex array records this binding, and each attribute pointer below records the buffer
    // bound to `GL_ARRAY_BUFFER` at the time. Both buffers must therefore be bound before the
    // attributes are described.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.ebo_);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(renderer::Vertex),
                          reinterpret_cast<const void*>(offsetof(renderer::Vertex, x)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(renderer::Vertex),
                          reinterpret_cast<const void*>(offsetof(renderer::Vertex, u)));
    // Normalised, so a colour byte of 255 reaches the shader as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(renderer::Vertex),
                          reinterpret_cast<const void*>(offsetof(renderer::Vertex, color)));
    glBindVertexArray(0);
    return r;
}

// The source's names become 0, which its destructor skips.
GlRenderer::GlRenderer(GlRenderer&& o) noexcept
    : program_(std::exchange(o.program_, 0)),
      vao_(std::exchange(o.vao_, 0)),
      vbo_(std::exchange(o.vbo_, 0)),
      ebo_(std::exchange(o.ebo_, 0)),
      loc_screen_(o.loc_screen_),
      loc_texture_(o.loc_texture_),
      textures_(std::move(o.textures_)),
      sizes_(std::move(o.sizes_)) {
    // A moved-from map has no guaranteed content. Clearing it ensures that the source's destructor
    // deletes no texture that now belongs here.
    o.textures_.clear();
}

GlRenderer::~GlRenderer() {
    for (const auto& [id, tex] : textures_)
        glDeleteTextures(1, &tex);
    if (ebo_ != 0)
        glDeleteBuffers(1, &ebo_);
    if (vbo_ != 0)
        glDeleteBuffers(1, &vbo_);
    if (vao_ != 0)
        glDeleteVertexArrays(1, &vao_);
    if (program_ != 0)
        glDeleteProgram(program_);
}

// Handles either a whole image, which creates or replaces a texture, or a patch at a position
// inside an existing one. An empty image, or one whose pixel count differs from width times
// height, is dropped before OpenGL could read past its pixels.
void GlRenderer::apply_set(const renderer::TextureSet& e) {
    if (e.image.pixels.size() != e.image.width * e.image.height || e.image.pixels.empty())
        return;
    const auto w = static_cast<GLsizei>(e.image.width);
    const auto h = static_cast<GLsizei>(e.image.height);
    // The pixels are tightly packed, so row length 0 makes OpenGL take the upload's own width,
    // whatever was set before.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (e.image.position) {
        // A patch of a texture we do not have is ignored, as the software renderer does.
        const auto it = textures_.find(e.id);
        if (it == textures_.end())
            return;
        const auto size = sizes_[e.id];
        // A patch must fit entirely. In a texture 512 wide, a patch 20 wide at x = 500 would end
        // at 520 and is ignored.
        if ((*e.image.position)[0] + e.image.width > size[0] ||
            (*e.image.position)[1] + e.image.height > size[1])
            return;
        glBindTexture(GL_TEXTURE_2D, it->second);
        glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>((*e.image.position)[0]),
                        static_cast<GLint>((*e.image.position)[1]), w, h, GL_RGBA, GL_UNSIGNED_BYTE,
                        e.image.pixels.data());
    } else {
        // A new id gets a zero entry here, which the next test turns into a real texture. A known
        // id keeps its name and gets new storage, so its size may change.
        GLuint& tex = textures_[e.id];
        if (tex == 0)
            glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     e.image.pixels.data());
        sizes_[e.id] = {e.image.width, e.image.height};
    }
    // Set on each upload, patches included. Only level 0 exists, and OpenGL's default minifying
    // filter expects mipmaps, so without this a new texture would be incomplete. One wrap byte
    // serves both directions.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter(e.image.options.bytes[0]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter(e.image.options.bytes[1]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(e.image.options.bytes[2]));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(e.image.options.bytes[2]));
}

// Sets the OpenGL state it relies on at each call, since other code may have changed it in
// between.
void GlRenderer::paint(const renderer::FrameOutput& frame, int width_px, int height_px) {
    // Applied first, so meshes of this frame can use textures that arrive with it.
    for (const auto& e : frame.textures_delta.set)
        apply_set(e);
    const float ppp = frame.pixels_per_point;
    glViewport(0, 0, width_px, height_px);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glUseProgram(program_);
    // Vertices are in points, so the size is too: 1600 pixels at 2 pixels per point give 800.
    glUniform2f(loc_screen_, static_cast<float>(width_px) / ppp,
                static_cast<float>(height_px) / ppp);
    glUniform1i(loc_texture_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo_);
    for (const auto& p : frame.primitives) {
        const auto* mesh = std::get_if<renderer::Mesh>(&p.content);
        if (mesh == nullptr || mesh->indices.empty())
            continue;
        // A mesh whose texture is not held is skipped, and the rest of the frame is still drawn.
        const auto tex = textures_.find(mesh->texture);
        if (tex == textures_.end())
            continue;
        // Clip in points to pixels, rounded outward to whole pixels, y from the bottom.
        const int x0 = std::max(0, static_cast<int>(p.clip.min_x * ppp));
        const int y0 = std::max(0, static_cast<int>(p.clip.min_y * ppp));
        const int x1 = std::min(width_px, static_cast<int>(std::ceil(p.clip.max_x * ppp)));
        const int y1 = std::min(height_px, static_cast<int>(std::ceil(p.clip.max_y * ppp)));
        // Skips clips that are empty or outside the framebuffer; a negative width or height would
        // be an error for `glScissor`.
        if (x1 <= x0 || y1 <= y0)
            continue;
        // The scissor box is measured from the bottom. With a height of 600, rows 100 to 150 from
        // the top give y = 450 and height 50.
        glScissor(x0, height_px - y1, x1 - x0, y1 - y0);
        glBindTexture(GL_TEXTURE_2D, tex->second);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh->vertices.size() * sizeof(renderer::Vertex)),
                     mesh->vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(mesh->indices.size() * sizeof(std::uint32_t)),
                     mesh->indices.data(), GL_STREAM_DRAW);
        // With an element buffer bound, the last argument is an offset into it, so null means the
        // first index.
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh->indices.size()), GL_UNSIGNED_INT,
                       nullptr);
    }
    glBindVertexArray(0);
    // Left enabled, the last mesh's box would also limit a later `glClear`.
    glDisable(GL_SCISSOR_TEST);
    // Freed only after drawing, because this frame's meshes may still use these textures. An id
    // that is not held is passed over.
    for (const renderer::TextureId id : frame.textures_delta.free) {
        if (const auto it = textures_.find(id); it != textures_.end()) {
            glDeleteTextures(1, &it->second);
            textures_.erase(it);
            sizes_.erase(id);
        }
    }
}

std::vector<std::uint8_t> GlRenderer::read_pixels(int width_px, int height_px) {
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width_px) * height_px * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_px, height_px, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // OpenGL's rows start at the bottom.
    std::vector<std::uint8_t> out(rows.size());
    const std::size_t stride = static_cast<std::size_t>(width_px) * 4;
    // Copies the rows in reverse order: with 3 rows, output row 0 comes from row 2.
    for (int y = 0; y < height_px; ++y)
        std::copy_n(
            rows.begin() + static_cast<long>(static_cast<std::size_t>(height_px - 1 - y) * stride),
            stride, out.begin() + static_cast<long>(static_cast<std::size_t>(y) * stride));
    return out;
}

}  // namespace dizirev::tk
