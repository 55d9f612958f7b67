// The yardstick for the program's start-up: the smallest Dear ImGui program
// on the same GLFW and OpenGL3 backends, window of the same size and hints,
// Dear ImGui's own font, one window with a line of text. Its window is titled
// "Bare Dear ImGui"; it runs until closed or killed. On a scaled display its
// window has the program's size in pixels (1380 x 780 times the primary
// monitor's content scale), the toolkit left at its defaults.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdio>

int main() {
    if (glfwInit() != GLFW_TRUE) {
        std::fputs("bare_window: glfwInit failed\n", stderr);
        return 1;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    float scale = 1.f, unused = 1.f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) glfwGetMonitorContentScale(monitor, &scale, &unused);
    const int width = static_cast<int>(1380 * scale + 0.5f), height = static_cast<int>(780 * scale + 0.5f);
    GLFWwindow* window = glfwCreateWindow(width, height, "Bare Dear ImGui", nullptr, nullptr);
    if (window == nullptr) {
        std::fputs("bare_window: no window\n", stderr);
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui_ImplGlfw_InitForOpenGL(window, true);
    ImGui_ImplOpenGL3_Init("#version 130");

    while (!glfwWindowShouldClose(window)) {
        glfwPollEvents();
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplGlfw_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)));
        ImGui::Begin("Bare", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted("A bare Dear ImGui window.");
        ImGui::End();
        ImGui::Render();
        int w = 0, h = 0;
        glfwGetFramebufferSize(window, &w, &h);
        glViewport(0, 0, w, h);
        glClearColor(0.45f, 0.55f, 0.60f, 1.f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        glfwSwapBuffers(window);
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
