#include "OpenGlDrawer.h"

#include <Source/Constants/ShaderSources.h>
#include <platform/DisplayConnection.h>
#include <vesk_core/messaging/ProcessEnd.h>

using namespace juce::gl;

namespace
{
constexpr GLsizei vertexStride = (GLsizei) sizeof (Vertex);

// An attribute the program lacks stays absent (the texture coordinate is never read).
std::unique_ptr<juce::OpenGLShaderProgram::Attribute> findAttribute (const juce::OpenGLContext& context,
                                                                     const juce::OpenGLShaderProgram& program,
                                                                     const char* name)
{
    if (context.extensions.glGetAttribLocation (program.getProgramID(), name) < 0)
        return {};

    return std::make_unique<juce::OpenGLShaderProgram::Attribute> (program, name);
}

std::unique_ptr<juce::OpenGLShaderProgram::Uniform> findUniform (const juce::OpenGLContext& context,
                                                                 const juce::OpenGLShaderProgram& program,
                                                                 const char* name)
{
    if (context.extensions.glGetUniformLocation (program.getProgramID(), name) < 0)
        return {};

    return std::make_unique<juce::OpenGLShaderProgram::Uniform> (program, name);
}

juce::String withoutVersionLine (const juce::String& code)
{
    return code.trimStart().startsWith ("#version") ? code.fromFirstOccurrenceOf ("\n", false, false) : code;
}
} // namespace

struct OpenGlDrawer::GlResources
{
    std::unique_ptr<juce::OpenGLShaderProgram> program;
    std::unique_ptr<juce::OpenGLShaderProgram::Attribute> position, normal, sourceColour, textureCoordinate;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> projectionMatrix, viewMatrix, lightInfluence;
    std::vector<GLuint> vertexBuffers;
};

OpenGlDrawer::ShaderTexts OpenGlDrawer::getVisualiserShaders()
{
    return {kVisualiserVertexShader, kVisualiserFragmentShader};
}

OpenGlDrawer::OpenGlDrawer (juce::OpenGLContext& contextToUse, FrameObserver frameObserver, ShaderTexts shaderTexts)
    : context (contextToUse)
    , observer (std::move (frameObserver))
    , shaders (std::move (shaderTexts))
    , gl (std::make_unique<GlResources>())
{
    setOpaque (true);

    context.setRenderer (this);
    context.setMultisamplingEnabled (true);
    // Mesa (and llvmpipe under Xvfb) offers no 16-bit channels and no 32-bit depth with stencil.
    context.setPixelFormat (juce::OpenGLPixelFormat (8, 8, 24, 8));
    // The surface is all OpenGL: painting components into it would only cover the rings
    // and take the message thread's lock every frame.
    context.setComponentPaintingEnabled (false);
    context.attachTo (*this);
    context.setContinuousRepainting (true);
}

OpenGlDrawer::~OpenGlDrawer()
{
    // A host thread's exit() meanwhile would otherwise stop the context as it is torn down here.
    leaveTheEnd();
    context.detach();
    context.setRenderer (nullptr);
}

void OpenGlDrawer::pushData (std::vector<float> input, std::vector<float> output)
{
    JUCE_ASSERT_MESSAGE_THREAD
    model.pushData (input, output);
}

void OpenGlDrawer::resized()
{
    width = getWidth();
    height = getHeight();
}

std::pair<juce::String, juce::String> OpenGlDrawer::translateShaders (const juce::String& vertex, const juce::String& fragment)
{
    // Where JUCE translates, it writes a version line of its own; a second one would not compile.
    const auto translatedFragment = juce::OpenGLHelpers::translateFragmentShaderToV3 (withoutVersionLine (fragment));
    const auto fragmentText = translatedFragment == withoutVersionLine (fragment) ? fragment : translatedFragment;
    return {juce::OpenGLHelpers::translateVertexShaderToV3 (vertex), fragmentText};
}

bool OpenGlDrawer::buildProgram (const juce::String& vertex, const juce::String& fragment)
{
    auto program = std::make_unique<juce::OpenGLShaderProgram> (context);

    if (!(program->addVertexShader (vertex) && program->addFragmentShader (fragment) && program->link()))
        return false;

    gl->program = std::move (program);
    gl->position = findAttribute (context, *gl->program, "position");
    gl->normal = findAttribute (context, *gl->program, "normal");
    gl->sourceColour = findAttribute (context, *gl->program, "sourceColour");
    gl->textureCoordinate = findAttribute (context, *gl->program, "texureCoordIn");
    gl->projectionMatrix = findUniform (context, *gl->program, "projectionMatrix");
    gl->viewMatrix = findUniform (context, *gl->program, "viewMatrix");
    gl->lightInfluence = findUniform (context, *gl->program, "lightInfluence");
    return true;
}

void OpenGlDrawer::newOpenGLContextCreated()
{
    // A host may end its process with the editor open: the driver's statics, built as the context
    // came up, and JUCE's own go only once this rendering thread has stopped, and it holds the
    // end back from here to its next frame, through JUCE's work between frames (renderOpenGL).
    vesk::ProcessEnd::watch();
    if (!frameHold.take())
        vesk::ProcessEnd::park();

    const auto [vertex, fragment] = translateShaders (shaders.vertex, shaders.fragment);

    // Errors are not reported: without a program the surface stays black.
    if (!buildProgram (vertex, fragment))
        buildProgram (shaders.vertex, shaders.fragment);

    programReady = gl->program != nullptr && gl->projectionMatrix != nullptr && gl->viewMatrix != nullptr
                   && gl->lightInfluence != nullptr && gl->position != nullptr;

    model.makeLayers();
    gl->vertexBuffers.assign (model.getLayers().size(), 0);
    context.extensions.glGenBuffers ((GLsizei) gl->vertexBuffers.size(), gl->vertexBuffers.data());
    ++contextsCreated;
}

void OpenGlDrawer::visibilityChanged()
{
    watchTheEndOnceShown();
}

void OpenGlDrawer::parentHierarchyChanged()
{
    watchTheEndOnceShown();
}

void OpenGlDrawer::watchTheEndOnceShown()
{
    // JUCE attaches the context as the surface shows, after this call, and the driver's libraries
    // load then, registering what destroys their statics at the process's end. Watched again once
    // that is done (the next message), the end begins before those go, and stops the rendering.
    if (isShowing())
        juce::MessageManager::callAsync ([]
                                         { vesk::ProcessEnd::watch(); });
}

void OpenGlDrawer::stopAtEnd()
{
    if (juce::MessageManager::existsAndIsCurrentThread() && !sonaplex::platform::isDisplayConnectionLost())
    {
        context.detach();
        frameHold.release();
        return;
    }

    // Nothing here waits. Woken, the rendering thread stops at its next frame; between frames it
    // holds the end back (frameHold), within the end's bound.
    isEnding = true;
    context.triggerRepaint();
}

void OpenGlDrawer::openGLContextClosing()
{
    if (!gl->vertexBuffers.empty())
        context.extensions.glDeleteBuffers ((GLsizei) gl->vertexBuffers.size(), gl->vertexBuffers.data());

    gl = std::make_unique<GlResources>();
    programReady = false;
    model.dropLayers();

    // No frame follows: the end need not wait for one.
    frameHold.release();
}

void OpenGlDrawer::renderOpenGL()
{
    // Between two frames the end may begin: this thread then stops here for good, before it
    // draws into statics the end destroys.
    frameHold.release();
    if (isEnding.load() || !frameHold.take())
        vesk::ProcessEnd::park();

    glClearColor (0.0f, 0.0f, 0.0f, 1.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

    model.prepareFrame();

    if (observer)
        observer (model);

    if (programReady.load())
    {
        drawLayers();
        ++framesDrawn;
    }

    ++framesRendered;
}

void OpenGlDrawer::drawLayers()
{
    const auto w = (float) width.load(), h = (float) height.load();

    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto scale = (float) context.getRenderingScale();
    auto& ext = context.extensions;

    gl->program->use();
    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LESS);
    glEnable (GL_MULTISAMPLE);
    glEnable (GL_BLEND);
    glBlendFunc (GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glViewport (0, 0, juce::roundToInt (scale * w), juce::roundToInt (scale * h));

    const auto halfHeight = h / w * 0.5f;
    const auto projection = juce::Matrix3D<float>::fromFrustum (-0.5f, 0.5f, -halfHeight, halfHeight, 1.0f, 1000.0f);
    const auto view = juce::Matrix3D<float>::fromTranslation ({0.0f, 0.0f, -200.0f});
    gl->projectionMatrix->setMatrix4 (projection.mat, 1, false);
    gl->viewMatrix->setMatrix4 (view.mat, 1, false);

    glDisable (GL_DEPTH_TEST);
    glBlendFunc (GL_SRC_ALPHA, GL_DST_ALPHA);

    const auto enable = [&ext] (const std::unique_ptr<juce::OpenGLShaderProgram::Attribute>& attribute, GLint size, size_t offset)
    {
        if (attribute == nullptr)
            return;

        ext.glVertexAttribPointer (attribute->attributeID, size, GL_FLOAT, GL_FALSE, vertexStride, (GLvoid*) offset);
        ext.glEnableVertexAttribArray (attribute->attributeID);
    };

    const auto disable = [&ext] (const std::unique_ptr<juce::OpenGLShaderProgram::Attribute>& attribute)
    {
        if (attribute != nullptr)
            ext.glDisableVertexAttribArray (attribute->attributeID);
    };

    const auto& layers = model.getLayers();

    for (size_t i = 0; i < layers.size() && i < gl->vertexBuffers.size(); ++i)
    {
        const auto& layer = layers[i];
        const auto& vertices = layer.getVertices();

        ext.glBindBuffer (GL_ARRAY_BUFFER, gl->vertexBuffers[i]);
        ext.glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (Vertex)), vertices.data(), GL_STATIC_DRAW);

        enable (gl->position, 3, offsetof (Vertex, position));
        enable (gl->normal, 3, offsetof (Vertex, normal));
        enable (gl->sourceColour, 4, offsetof (Vertex, colour));
        enable (gl->textureCoordinate, 2, offsetof (Vertex, textureCoordinate));

        gl->lightInfluence->set (1.0f);
        glBlendFunc (GL_SRC_ALPHA, layer.getStyle().isAdditive ? GL_DST_ALPHA : GL_ONE_MINUS_SRC_ALPHA);
        glDrawArrays (GL_TRIANGLES, 0, (GLsizei) juce::jmin ((size_t) layer.getDrawCount(), vertices.size()));

        disable (gl->position);
        disable (gl->normal);
        disable (gl->sourceColour);
        disable (gl->textureCoordinate);
    }

    glDisable (GL_BLEND);
    glEnable (GL_DEPTH_TEST);
    glDisable (GL_MULTISAMPLE);
    ext.glBindBuffer (GL_ARRAY_BUFFER, 0);
    ext.glBindBuffer (GL_ELEMENT_ARRAY_BUFFER, 0);
}
