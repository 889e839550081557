// A private program folder with a cache/ folder, a device on the null
// executor as `d3d`, and the shader compiler loaded (or not).
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "foundation/errorMessage.h"
#include "foundation/platform.h"
#include "platform/dx9/dx9_layer.h"
#include "platform/os/plat.h"
#include "renderer/d3d_misc.h"
#include "renderer/d3d_shaders.h"
#include "renderer/shaderCache.h"

// A pair that compiles cleanly; SHADE may come from an include.
inline std::string pair_source(const std::string& prelude = "", const std::string& shade = "uv.xyxy")
{
    return prelude + R"(
float4 tint : register(c0);
struct VsOut { float4 pos : SV_Position; float2 uv : TEXCOORD0; };
#ifdef VSH
VsOut vsh(float4 p : POSITION, float2 uv : TEXCOORD0) { VsOut o; o.pos = p; o.uv = uv; return o; }
#endif
#ifdef PSH
float4 psh(float2 uv : TEXCOORD0) : SV_Target0 { return tint * )" +
           shade + R"(; }
#endif
)";
}

class ShaderTest : public ::testing::Test {
protected:
    std::string folder;  // with its trailing '/'
    char saved_app_path[sizeof(app_path)];
    IDirect3D9* object = nullptr;

    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        char pattern[] = "/tmp/quill_shaders_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = std::string(pattern) + "/";
        mkdir((folder + "cache").c_str(), 0755);
        memcpy(saved_app_path, app_path, sizeof(app_path));
        strcpy(app_path, folder.c_str());
        dx9::select_backend(dx9::Backend::Null);
        dx9::reset_faults();
        object = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(object, nullptr);
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 64;
        pp.BackBufferHeight = 32;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        ASSERT_EQ(object->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &d3d), D3D_OK);
        use_compiler(true);
        set_error_message(nullptr);
    }

    void TearDown() override
    {
        close_shaders();
        unsetenv("QUILLMERE_NO_SHADER_COMPILER");
        if (d3d) d3d->Release();
        d3d = nullptr;
        if (object) object->Release();
        set_error_message(nullptr);
        memcpy(app_path, saved_app_path, sizeof(app_path));
        system(("rm -rf '" + folder + "'").c_str());
    }

    // Reloads the compiler library with or without the stand-in available.
    void use_compiler(bool on)
    {
        close_shaders();
        if (on)
            unsetenv("QUILLMERE_NO_SHADER_COMPILER");
        else
            setenv("QUILLMERE_NO_SHADER_COMPILER", "1", 1);
        testing::internal::CaptureStdout();
        load_shader_compiler();
        testing::internal::GetCapturedStdout();
    }

    std::string path(const std::string& name) const { return folder + name; }

    void write(const std::string& name, const std::string& text, int64_t time = 0)
    {
        std::ofstream(path(name), std::ios::binary) << text;
        if (time) set_time(name, time);
    }

    std::string read(const std::string& name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    void set_time(const std::string& name, int64_t time) { ASSERT_TRUE(plat::set_file_mtime(path(name).c_str(), time)); }
    int64_t time_of(const std::string& name) const { return plat::file_mtime(path(name).c_str()); }
    bool exists(const std::string& name) const
    {
        struct stat st;
        return lstat(path(name).c_str(), &st) == 0;
    }
};

// Seconds as file times.
constexpr int64_t SECOND = 1000000000LL;
