# The bundle settings of the application: the production values, each of which can be overridden
# on the cmake command line. A tree built with the tests also carries the development flavour's
# (chosen when Marl starts, MarlCore/Runtime/BuildFlavour.h), which differ in these three.
set(MARL_BUNDLE_IDENTIFIER "com.marlworks.marl.mac" CACHE STRING "Bundle identifier")
set(MARL_BUNDLE_NAME "Marl" CACHE STRING "Display name")
set(MARL_ENVIRONMENT "production" CACHE STRING "MarlEnvironment")
set(MARL_DEVELOPMENT_BUNDLE_IDENTIFIER "com.marlworks.marl.mac.dev" CACHE STRING "Bundle identifier of the development flavour")
set(MARL_DEVELOPMENT_BUNDLE_NAME "Marl Dev" CACHE STRING "Display name of the development flavour")
set(MARL_API_URL "" CACHE STRING "MarlAPIURL (empty: the environment's built-in address)")
set(MARL_SUPABASE_KEY "" CACHE STRING "MarlSupabaseKey")
set(MARL_CONNECTOR_BACKEND "" CACHE STRING "MarlConnectorBackend")
set(MARL_POSTHOG_PROJECT_TOKEN "" CACHE STRING "MarlPostHogProjectToken")
set(MARL_ANALYTICS_HOST "" CACHE STRING "Analytics ingestion endpoint, an origin (empty: nothing is uploaded)")
set(MARL_UPDATE_FEED_URL "" CACHE STRING "Update feed address (empty: the running build is current)")
set(MARL_UPDATE_PUBLIC_KEY "" CACHE STRING "Ed25519 public key (base64) that signs updates")
set(MARL_SHORT_VERSION "${PROJECT_VERSION}" CACHE STRING "Short version")

# Service addresses and keys built into every flavour (deployment settings). The development
# hosted-auth key is the public key of the anonymous role, not a secret.
set(MARL_PRODUCTION_API_URL "https://api.marlworks.com" CACHE STRING "Production service origin")
set(MARL_PRODUCTION_SUPABASE_URL "https://auth.marlworks.com" CACHE STRING "Production hosted-auth origin")
set(MARL_DEVELOPMENT_API_URL "https://api.dev.marlworks.com" CACHE STRING "Development service origin")
set(MARL_DEVELOPMENT_SUPABASE_URL "https://auth.dev.marlworks.com" CACHE STRING "Development hosted-auth origin")
set(MARL_DEVELOPMENT_SUPABASE_KEY "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJtYXJsLWRldiIsInJlZiI6ImRldmVsb3BtZW50Iiwicm9sZSI6ImFub24iLCJpYXQiOjE3NjcyMjU2MDAsImV4cCI6MjA4Mjc1ODQwMCwibiI6ImRkIn0.nhHswSC7DjuVKTisMOvXTWoEki9A3HQndRNNBnC2e50"
    CACHE STRING "Development hosted-auth public key (anonymous role)")
set(MARL_SUPABASE_URL "" CACHE STRING "MarlSupabaseURL: development hosted-auth origin override (https, or http on this machine)")
set(MARL_WEBSITE_URL "https://marlworks.com" CACHE STRING "The maker's website")
set(MARL_INTERNAL_ACCOUNTS "qa@marlworks.com,test@marlworks.com" CACHE STRING "Internal test accounts left out of analytics (comma-separated)")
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
    MarlProductionAPIURL MARL_PRODUCTION_API_URL
    MarlProductionSupabaseURL MARL_PRODUCTION_SUPABASE_URL
    MarlDevelopmentAPIURL MARL_DEVELOPMENT_API_URL
    MarlDevelopmentSupabaseURL MARL_DEVELOPMENT_SUPABASE_URL
    MarlDevelopmentSupabaseKey MARL_DEVELOPMENT_SUPABASE_KEY
    MarlSupabaseURL MARL_SUPABASE_URL
    MarlWebsiteURL MARL_WEBSITE_URL
    MarlInternalAccounts MARL_INTERNAL_ACCOUNTS
)

# The development flavour's dictionary: the production one with its own identity and environment.
function(marl_write_development_bundle_info out)
    set(MARL_BUNDLE_IDENTIFIER "${MARL_DEVELOPMENT_BUNDLE_IDENTIFIER}")
    set(MARL_BUNDLE_NAME "${MARL_DEVELOPMENT_BUNDLE_NAME}")
    set(MARL_ENVIRONMENT "development")
    marl_write_bundle_info(${out})
endfunction()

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
