#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/bridge/JavaClassProvider.h"

namespace quorin {

// The game's way to the classes of the host platform, and the host's way back into the scene.
// Calls name the class afresh each time; on this build a class is a provider registered in
// the process under its fully qualified name. Calling a class or method that is not there
// logs the error the Android bridge would raise and goes on: the game expects no answer and
// no exception. Calls and registrations are made on the frame thread. Registrations belong to
// the world: a world reset forgets them, so the launcher registers its stand-ins when it
// boots and every test starts with none.
class JavaClassBridge {
public:
    // Replaces any provider already registered under that name.
    static void RegisterClass(std::string className, std::shared_ptr<JavaClassProvider> provider);
    static void UnregisterClass(std::string_view className);

    // Calls a static method with text arguments; true when the class answered it.
    template <class... Arguments>
    static bool CallStatic(std::string_view className, std::string_view methodName, Arguments&&... arguments) {
        const std::array<std::string, sizeof...(Arguments)> texts{std::string(std::forward<Arguments>(arguments))...};
        return CallStaticWith(className, methodName, texts);
    }
    static bool CallStaticWith(std::string_view className, std::string_view methodName,
                               std::span<const std::string> arguments);

    // The host calls method `methodName` of the scene node `nodeName`, from any thread; it is
    // delivered on the frame thread in the next frame's input stage, as a behaviour message.
    static void SendMessageToScene(std::string nodeName, std::string methodName, std::string argument = {});
};

}  // namespace quorin
