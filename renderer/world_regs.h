// The constant registers and sampler stages the world shaders read, by the
// numbers data/world_regs.sh declares them at (a test keeps the two in step).
#pragma once

// Vertex constants.
const int VS_REG_GLOB_TM = 0;  // c0-c3: rows of the view-projection matrix
const int VS_REG_CAMERA_POS = 4;
const int VS_REG_FOG = 5;
const int VS_REG_DEPTH_ROW = 6;
const int VS_REG_SHADOW_TILES = 15;
const int VS_REG_PASS_MAP = 16;
const int VS_REG_PASS_MAP2 = 17;
const int VS_REG_FRUSTUM_RIGHT = 17;
const int VS_REG_FRUSTUM_UP = 18;
const int VS_REG_FRUSTUM_FORWARD = 19;
const int VS_REG_SUN = 30;
const int VS_REG_SKY = 31;  // c31-c42

// Pixel constants.
const int PS_REG_SUN = 0;
const int PS_REG_PASS = 0;
const int PS_REG_SKY = 1;  // c1-c12
const int PS_REG_FRAME_COLOR = 1;
const int PS_REG_WATER_WEIGHT = 12;
const int PS_REG_WATER_SCREEN = 13;
const int PS_REG_CAMERA_POS = 16;
const int PS_REG_FOG = 17;

const int SKY_ENTRIES = 12;

// Sampler stages.
const int STAGE_APER = 0;
const int STAGE_NORM = 1;
const int STAGE_COLR = 2;
const int STAGE_TOPC = 3;
const int STAGE_DETAIL = 4;
const int STAGE_GBUF0 = 8;
const int STAGE_GBUF1 = 9;
const int STAGE_GBUF2 = 10;
const int STAGE_LIGHT = 11;

// The deferred pass's G-buffer (layout in data/world_regs.sh): target 0 the
// depth fraction and the water's opacity, target 1 the normal and foam,
// target 2 the ground colour. Cleared to a depth fraction past the far plane.
const unsigned GBUFFER_CLEAR = 0x00FFFFFF;
