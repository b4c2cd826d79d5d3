#pragma once

/* The C interface between the application and its desktop plug-ins.
 *
 * A plug-in never links against the application: everything it may ask of the host comes through the
 * function table in the registrar it is handed at registration. Messages cross as bytes encoded with the
 * standard method codec; nothing C++ crosses the boundary. */

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define KX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define KX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever the table below changes incompatibly; a plug-in refuses a host of another version. */
#define KX_PLUGIN_API_VERSION 1u

/* One pending answer, owned by the host until it is answered. */
typedef struct KxPluginResponse KxPluginResponse;

/* Called by the host on its UI thread for every message sent to the channel. The handler must answer
 * through send_response exactly once, now or later. */
typedef void (*KxPluginMessageCallback)(const uint8_t* message, size_t size, KxPluginResponse* response,
                                        void* user_data);

typedef void (*KxPluginRelease)(void* data);

typedef struct KxPluginHostApi {
    uint32_t version;

    /* Installs the handler of one channel, replacing any earlier one; a null callback removes it. The host
     * calls release(user_data) once the handler is replaced or removed, or when the host shuts down. */
    void (*set_message_handler)(void* host, const char* channel, KxPluginMessageCallback callback,
                                void* user_data, KxPluginRelease release);

    /* Answers one message and gives the handle back to the host; the handle is invalid afterwards.
     * An empty answer means the channel does not implement the method. */
    void (*send_response)(KxPluginResponse* response, const uint8_t* data, size_t size);

    /* Hands a plug-in object to the host. At shut-down the host first removes every handler and then calls
     * destroy(plugin), so no handler outlives the object it calls into. */
    void (*add_plugin)(void* host, void* plugin, KxPluginRelease destroy);
} KxPluginHostApi;

typedef struct KxPluginRegistrar {
    const KxPluginHostApi* api;
    void* host;
} KxPluginRegistrar;

typedef KxPluginRegistrar* KxPluginRegistrarRef;

/* The shape of every plug-in's registration export. */
typedef void (*KxPluginRegisterFunction)(KxPluginRegistrarRef registrar);

#ifdef __cplusplus
}
#endif
