#pragma once

#include <cstddef>

/** One vertex of a ring mesh, laid out as the shader's attributes read it (48 bytes). */
struct Vertex
{
    float position[3];
    float normal[3];
    float colour[4];
    float textureCoordinate[2];
};

static_assert (sizeof (Vertex) == 48, "the vertex attributes use a stride of 48 bytes");
static_assert (offsetof (Vertex, normal) == 12 && offsetof (Vertex, colour) == 24 && offsetof (Vertex, textureCoordinate) == 40,
               "the vertex attributes read these offsets");
