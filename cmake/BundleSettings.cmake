# The bundle settings of the application: defaults are the production values; the development
# flavour switches to the development values. Each can be overridden on the cmake command line.
if(MARL_DEV_BUILD)
    set(_env "development")
    set(_id "com.marlworks.marl.mac.dev")
    set(_name "Marl Dev")
else()
    set(_env "production")
    set(_id "com.marlworks.marl.mac")
    set(_name "Marl")
endif()

set(MARL_BUNDLE_IDENTIFIER "${_id}" CACHE STRING "Bundle identifier")
set(MARL_BUNDLE_NAME "${_name}" CACHE STRING "Display name")
set(MARL_ENVIRONMENT "${_env}" CACHE STRING "MarlEnvironment")
set(MARL_API_URL "" CACHE STRING "MarlAPIURL (empty: the environment's built-in address)")
set(MARL_SUPABASE_KEY "" CACHE STRING "MarlSupabaseKey")
set(MARL_CONNECTOR_BACKEND "" CACHE STRING "MarlConnectorBackend")
set(MARL_POSTHOG_PROJECT_TOKEN "" CACHE STRING "MarlPostHogProjectToken")
set(MARL_ANALYTICS_HOST "" CACHE STRING "Analytics ingestion endpoint, an origin (empty: nothing is uploaded)")
set(MARL_UPDATE_FEED_URL "" CACHE STRING "Update feed address (empty: the running build is current)")
set(MARL_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (base64) that signs updates")
set(MARL_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "Short version")
set(MARL_BUILD_NUMBER "1" CACHE STRING "Build number (digits)")

# Key of the bundle's information dictionary -> the variable that holds its text. A setting left
# empty is absent from the dictionary, which is how readers tell "not configured". To add a
# setting: a cache variable above and one line here.
set(MARL_BUNDLE_KEYS
    CFBundleIdentifier MARL_BUNDLE_IDENTIFIER
    CFBundleName MARL_BUNDLE_NAME
    CFBundleShortVersionString MARL_SHORT_VERSION
    CFBundleVersion MARL_BUILD_NUMBER
    MarlEnvironment MARL_ENVIRONMENT
    MarlAPIURL MARL_API_URL
    MarlSupabaseKey MARL_SUPABASE_KEY
    MarlConnectorBackend MARL_CONNECTOR_BACKEND
    MarlPostHogProjectToken MARL_POSTHOG_PROJECT_TOKEN
    MarlAnalyticsHost MARL_ANALYTICS_HOST
    MarlUpdateFeedURL MARL_UPDATE_FEED_URL
    MarlUpdatePublicKey MARL_UPDATE_PUBLIC_KEY
)

# Writes the information dictionary as JSON to `out` (only touched when its text changes).
function(marl_write_bundle_info out)
    set(json "{}")
    set(keys ${MARL_BUNDLE_KEYS})
    list(LENGTH keys n)
    math(EXPR last "${n} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET keys ${i} key)
        list(GET keys ${j} var)
        set(value "${${var}}")
        if(NOT value STREQUAL "")
            string(REPLACE "\\" "\\\\" value "${value}")
            string(REPLACE "\"" "\\\"" value "${value}")
            string(REPLACE "\n" "\\n" value "${value}")
            string(REPLACE "\t" "\\t" value "${value}")
            string(JSON json SET "${json}" "${key}" "\"${value}\"")
        endif()
    endforeach()
    set(old "")
    if(EXISTS "${out}")
        file(READ "${out}" old)
    endif()
    if(NOT old STREQUAL "${json}\n")
        file(WRITE "${out}" "${json}\n")
    endif()
endfunction()
