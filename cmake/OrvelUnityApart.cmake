# The sources a unity build (ORVEL_UNITY_BUILD, cmake/OrvelTargets.cmake) compiles alone, relative to the
# top folder: each keeps a name to itself (in an anonymous namespace, static, a macro, a `using namespace`,
# the X11 headers' macros) that another source of its batch also defines or uses, where joined into one
# file the name would clash or, worse, quietly change what the other source calls.
# `scripts/check_unity_batches.py <build folder>` lists such pairs (CI runs it after the ordinary build):
# a new one is mended here by naming one source of the pair. The names each one shares are beside it.
set(ORVEL_UNITY_APART
    actions_dj/background_tasks_status.cpp # text
    actions_dj/deck_cues.cpp # kUnsetCueFrames
    actions_dj/sampler_actions.cpp # controls
    actions_dj/skin/zr_list_actions.cpp # playlistList
    app/zr_browser_plugin_lirra_karaoke.cpp # wx
    codecs/zr_decoder_aiff.cpp # kHeaderBytes
    codecs/zr_karaoke_package.cpp # packages
    common/language_tables.cpp # attribute
    common/zr_files.cpp # kPathBytes, toUtf8
    controllers/controller_notifications.cpp # table
    controllers/zr_controller_script.cpp # steadySeconds, table
    database/zr_database_file_writer.cpp # using namespace database_file
    gui/cassowary_solver.cpp # Tag
    gui/zr_draw_context.cpp # pixels
    gui/zr_message_dialogs.cpp # onMainThread
    gui/zr_skin_loader.cpp # isElement, text
    gui_nodes/zr_node_browser_events.cpp # Item, param
    gui_nodes/zr_node_playlist_input.cpp # kHistoryListType
    lirra/zr_lirra_karaoke.cpp # text
    main_dj/action_functions.cpp # row
    main_dj/audio_device_choice.cpp # row, wx
    main_dj/bpm_editor_window.cpp # addRoutes, utf8, wx
    main_dj/column_order_dialog.cpp # move
    main_dj/controller_notifications_poll.cpp # row, switched
    main_dj/engine_creation.cpp # inFolder
    main_dj/library_dialogs_window.cpp # control, wx
    main_dj/settings_keys.cpp # wx
    main_dj/startup_problems.cpp # show
    main_dj/video_actions.cpp # onMainThread, text
    main_dj/video_overlays_dialog.cpp # button, control, wx
    main_dj/zr_main_frame.cpp # the X11 headers' macros
    opengl_directx/zr_gl_canvases.cpp # the X11 headers' macros
    opengl_directx/zr_gl_extensions.cpp # the X11 headers' macros
    opengl_directx/zr_glx_surface.cpp # the X11 headers' macros
    opengl_directx/zr_render_display.cpp # the X11 headers' macros
    opengl_directx/zr_shm_presenter.cpp # the X11 headers' macros
    opengl_directx/zr_video_frame_functions.cpp # drawSkin
    video_mixing/zr_karaoke_singers_list.cpp # picture, text
    video_mixing/zr_overlay_graphics_shader_layer.cpp # readWholeFile, text
    video_mixing/zr_v4l2_capture.cpp # converted, info
    video_mixing/zr_video_output.cpp # state
)
