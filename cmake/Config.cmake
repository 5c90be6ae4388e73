# Every compiled-in address and path of the program, settable at configure time
# (cmake -DZR_BACKEND_URL=http://127.0.0.1:8080 ...). The values land in src/common/config.h.
set(ZR_BACKEND_URL "https://api.zr-cinaro.example.com" CACHE STRING "Catalogue backend base address (scheme and host, no trailing /)")
set(ZR_APP_STORE_URL "https://store.zr-cinaro.example.com" CACHE STRING "App store base address (scheme and host)")
set(ZR_POSTER_HOST_URL "https://img.zr-cinaro.example.com" CACHE STRING "Host of the sample titles' poster images")
set(ZR_STREAM_HOST "vsmov.example.com" CACHE STRING "Host name of the VSMOV stream server")
set(ZR_APP_DIR "/mnt/SDCARD/Apps/zr-cinaro" CACHE STRING "App folder on the console")
set(ZR_PLAYER_DIR "/tmp/trimui_player" CACHE STRING "Control folder of the hardware player")
set(ZR_UPDATE_ZIP "/tmp/zr-cinaro-update.zip" CACHE STRING "Download path of the update package")

if(ZR_DEVICE_INDEPENDENT)
  set(ZR_DEVICE_INDEPENDENT_VALUE true)
else()
  set(ZR_DEVICE_INDEPENDENT_VALUE false)
endif()
configure_file(${CMAKE_SOURCE_DIR}/src/common/config.h.in ${CMAKE_BINARY_DIR}/generated/common/config.h @ONLY)
add_library(zr_config INTERFACE)
target_include_directories(zr_config INTERFACE ${CMAKE_BINARY_DIR}/generated)
add_library(zr::config ALIAS zr_config)
